// The README's pictures of three main pages, on the demo's sample data: the
// files page, the batch page after a transfer and the share list. Each page is
// checked to show its data; the pictures are written to docs/screenshots only
// with VEXTRAL_WRITE_SCREENSHOTS=1, so a test run leaves the tree as it was.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBatchPage } from './batchPage.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';
const here = path.dirname(fileURLToPath(import.meta.url));
const SEED = JSON.parse(fs.readFileSync(path.join(here, '..', '..', 'script', 'demo', 'seed.json'), 'utf8'));
const folder = process.env.VEXTRAL_WRITE_SCREENSHOTS === '1'
  ? path.join(here, '..', '..', 'docs', 'screenshots')
  : fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-shots-'));
// Small enough to sit in the repository: a narrow window, JPEG at a middling quality.
const VIEWPORT = { width: 1100, height: 660 };
const MOST_BYTES = 150_000;

let session;
let page;

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED });
  ({ page } = session);
  await page.context().route((url) => url.hostname !== '127.0.0.1', (route) => route.abort());
  await page.setViewportSize(VIEWPORT);
});

after(async () => {
  await session?.close();
  if (process.env.VEXTRAL_WRITE_SCREENSHOTS !== '1') fs.rmSync(folder, { recursive: true, force: true });
});

async function shoot(name) {
  // The pop-up messages of the steps before are not part of the picture.
  await page.locator('.ant-message-notice').first().waitFor({ state: 'detached', timeout: 10_000 }).catch(() => undefined);
  const file = path.join(folder, `${name}.jpg`);
  fs.mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: file, type: 'jpeg', quality: 70, animations: 'disabled' });
  assert.ok(fs.statSync(file).size < MOST_BYTES, `${name}: ${fs.statSync(file).size} bytes`);
}

test('the files page, the batch page and the share list, each with the demo data', { skip: binaryOnly, timeout: 90_000 }, async () => {
  await page.locator('[data-nav="file-management"]').click();
  await page.locator('[data-page="file-management"] .ant-table-row').first().waitFor();
  await shoot('files');

  await page.locator('[data-nav="batch-operations"]').click();
  const batch = page.locator('[data-page="batch-operations"]');
  await batch.getByRole('tab', { name: '批量转存' }).click();
  const body = batch.locator('.batch-tab-body:not([hidden])');
  await body.locator('textarea').first().fill('https://pan.baidu.com/s/1demoJuji?pwd=x1y2');
  await body.getByRole('button', { name: '解析链接' }).click();
  await body.getByText('1demoJuji (提取码: x1y2)').waitFor();
  await shoot('batch');

  await page.locator('[data-nav="share-management"]').click();
  await page.locator('[data-page="share-management"] .ant-table-row').first().waitFor();
  await shoot('shares');
});
