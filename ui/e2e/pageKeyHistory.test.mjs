// The page key in Chromium: the start address leads to a page that fetches
// its key once with a code of its own, so no address the browser keeps (its
// history, its favicons, its other records of visits) holds the key, and the
// code those addresses hold is spent.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { PAGE_KEY_STORAGE, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

let target;
let browser;

before(async () => {
  target = await startTarget();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await target?.stop();
});

// The files of `folder` whose bytes hold `text`, relative to it.
function filesHolding(folder, text) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && fs.readFileSync(full).includes(text)) found.push(path.relative(folder, full));
    }
  };
  walk(folder);
  return found;
}

test('after a start the profile holds the page key in the origin storage only, and the code it visited is spent', async () => {
  const page = await browser.context.newPage();
  await page.goto(target.startUrl);
  await page.locator('.sidebar').waitFor({ timeout: 20_000 });
  const key = await page.evaluate((name) => localStorage.getItem(name), PAGE_KEY_STORAGE);
  assert.match(key ?? '', /^[0-9a-f]{64}$/);
  assert.equal(new URL(page.url()).hash, '');
  // A reload keeps the session: the key comes from the origin storage.
  await page.reload();
  await page.locator('.sidebar').waitFor({ timeout: 20_000 });
  const status = await page.evaluate(async (name) => (await fetch('/ipc/get_db_path', {
    method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem(name) }, body: '{}',
  })).status, PAGE_KEY_STORAGE);
  assert.equal(status, 200);
  const cookie = (await browser.context.cookies(target.origin)).map((c) => `${c.name}=${c.value}`).join('; ');
  await page.close();
  await browser.quit();

  const history = path.join(browser.profile, 'Default', 'History');
  assert.ok(fs.existsSync(history), 'the profile kept no history to look at');
  const holding = filesHolding(browser.profile, key).filter((file) => !file.startsWith(path.join('Default', 'Local Storage')));
  assert.deepEqual(holding, []);
  // What the history holds of the handover is a code, spent.
  const codes = [...fs.readFileSync(history).toString('latin1').matchAll(/#handover=([0-9a-f]{64})/g)].map((m) => m[1]);
  assert.ok(codes.length > 0, 'the visited address is not in the history');
  for (const code of new Set(codes)) {
    const again = await fetch(`${target.origin}/page-key?code=${code}`, { headers: { Cookie: cookie } });
    assert.equal(again.status, 403);
  }
});
