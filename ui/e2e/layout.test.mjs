// Every page at 1024×700, the smallest window the program is made for, on the
// demo's sample data: nothing runs off the side of the window, and every table
// shows all of its columns without scrolling sideways.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBatchPage } from './batchPage.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';
const here = path.dirname(fileURLToPath(import.meta.url));
const SEED = JSON.parse(fs.readFileSync(path.join(here, '..', '..', 'script', 'demo', 'seed.json'), 'utf8'));

let session;
let page;

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED });
  ({ page } = session);
  await page.setViewportSize({ width: 1024, height: 700 });
});

after(async () => {
  await session?.close();
});

// What does not fit: the page wider than the window, a table wider than its
// box, a header cell past its table's right edge.
async function overflows() {
  return page.evaluate(() => {
    const found = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > window.innerWidth + 1) found.push(`page ${root.scrollWidth} > ${window.innerWidth}`);
    for (const table of document.querySelectorAll('.ant-table-wrapper')) {
      if (!table.offsetParent) continue;  // hidden tab
      const box = table.getBoundingClientRect();
      if (box.right > window.innerWidth + 1) found.push(`table ends at ${Math.round(box.right)}`);
      for (const scroller of table.querySelectorAll('.ant-table-content, .ant-table-body, .ant-table-header')) {
        if (scroller.scrollWidth > scroller.clientWidth + 1) {
          const heads = [...table.querySelectorAll('th')].map((th) => th.textContent.trim()).filter(Boolean).join(',');
          found.push(`table [${heads}] ${scroller.scrollWidth} > ${scroller.clientWidth}`);
        }
      }
    }
    return found;
  });
}

async function visit(id, ready) {
  await page.locator(`[data-nav="${id}"]`).click();
  const shown = page.locator(`[data-page="${id}"]`);
  await shown.waitFor();
  await ready(shown);
  assert.deepEqual(await overflows(), [], id);
}

test('every page fits a window of 1024×700', { skip: binaryOnly, timeout: 120_000 }, async () => {
  // The side navigation keeps its icons, each named.
  await page.locator('[data-nav="file-management"]').getByText('文件管理').waitFor({ state: 'hidden' });
  assert.equal(await page.locator('[data-nav="file-management"]').getAttribute('title'), '文件管理');

  await visit('account-management', (shown) => shown.locator('[data-account-uk]').first().waitFor());
  await visit('file-management', (shown) => shown.locator('.ant-table-row').first().waitFor());
  await visit('batch-operations', (shown) => shown.getByRole('tab', { name: '批量复制' }).waitFor());
  for (const tab of ['批量复制', '批量移动', '批量重命名', '批量转存', '智能转链', '插广告', '清广告', '批量分享']) {
    await page.locator('[data-page="batch-operations"]').getByRole('tab', { name: tab }).click();
    assert.deepEqual(await overflows(), [], tab);
  }
  await visit('auto-sync', (shown) => shown.locator('.ant-table-thead').first().waitFor());
  await visit('share-management', (shown) => shown.locator('.ant-table-row').first().waitFor());
  await page.locator('[data-page="share-management"]').getByRole('tab', { name: '分享监控' }).click();
  await page.locator('.share-monitor-panel').waitFor();
  assert.deepEqual(await overflows(), [], '分享监控');
  await visit('settings', (shown) => shown.getByRole('tab').first().waitFor());
  for (const tab of await page.locator('[data-page="settings"] [role="tab"]').allInnerTexts()) {
    await page.locator('[data-page="settings"]').getByRole('tab', { name: tab }).click();
    assert.deepEqual(await overflows(), [], tab);
  }
});
