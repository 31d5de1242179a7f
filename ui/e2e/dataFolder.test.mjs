// A change of the data folder in the browser: until the restart every page
// stays on the folder in use (a reload opens the database again, an account is
// added, a copy is run and booked), and after it the folder chosen holds all of it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openSession, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { addAccountByCookie, homeWithFastPacing, startFakeDrive } from './fakeDrive.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const SEED = {
  accounts: [
    { bduss: 'BDUSSA', stoken: 'STOKENA', uk: 1001, username: 'alice', bdstoken: 'BDSTOKENA', folders: ['/备份'], files: [{ path: '/报告.txt', size: 10 }] },
    { bduss: 'BDUSSB', stoken: 'STOKENB', uk: 1002, username: 'bob', bdstoken: 'BDSTOKENB', folders: [], files: [] },
  ],
};

let scratch;
let drive;
let first;
let second;
let browser;
let page;

before(async () => {
  if (binaryOnly) return;
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-data-folder-'));
  fs.writeFileSync(path.join(scratch, 'seed.json'), JSON.stringify(SEED));
  drive = await startFakeDrive(['--seed', path.join(scratch, 'seed.json')]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await first?.stop();
  await second?.stop();
  drive?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const accountsPage = () => page.locator('[data-page="account-management"]');
const account = (name) => accountsPage().locator('[data-account-uk]').filter({ hasText: name });
const body = () => page.locator('[data-page="batch-operations"] .batch-tab-body:not([hidden])');
const toast = (text) => page.locator('.ant-message-notice').getByText(text).first();

async function open(id) {
  await page.locator(`[data-nav="${id}"]`).click();
  await page.locator(`[data-page="${id}"]`).waitFor();
}

// Ticks the entries `names` at the top of the open picker `title`.
async function pickAtTop(title, names) {
  const modal = page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: title }) });
  for (const name of names) {
    const row = modal.locator('.ant-table-row').filter({ has: page.getByText(name, { exact: true }) });
    await row.locator('.ant-checkbox, .ant-radio').click();
    await row.locator('.ant-checkbox-checked, .ant-radio-checked').waitFor();
  }
  await modal.getByRole('button', { name: /^确\s?定$/ }).click();
  await modal.waitFor({ state: 'hidden' });
}

test('a data-folder change keeps the pages working and the rows written before the restart', { skip: binaryOnly }, async () => {
  const env = { VEXTRAL_DRIVE_ORIGIN: drive.origin };
  const home = homeWithFastPacing();
  const chosen = path.join(home, 'chosen');
  fs.mkdirSync(chosen);

  first = await startTarget({ home, env });
  page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(first.startUrl);
  await accountsPage().getByRole('heading', { name: '百度网盘账户' }).waitFor();
  await addAccountByCookie(page, 'BDUSS=BDUSSA; STOKEN=STOKENA');
  await account('alice').getByText('已登录').waitFor();

  await open('settings');
  await page.getByRole('tab', { name: '存储空间管理' }).click();
  await page.getByRole('button', { name: '更改' }).click();
  // A refused folder keeps the dialog, the typed path and the reason together.
  const folderDialog = page.locator('.ant-modal').filter({ hasText: '选择数据存储目录' });
  const typed = page.getByRole('textbox', { name: '数据存储目录' });
  for (const [refused, reason] of [
    ['relative/dir', '请输入绝对路径'],
    [path.join(home, 'missing'), '设置失败: 目标目录不存在'],
  ]) {
    await typed.fill(refused);
    await folderDialog.getByRole('button', { name: '确认' }).click();
    await folderDialog.getByText(reason, { exact: true }).waitFor();
    assert.equal(await typed.inputValue(), refused);
  }
  await typed.fill(chosen);
  assert.equal(await folderDialog.getByText('请输入绝对路径').count(), 0);  // an edit clears the old reason
  await folderDialog.getByRole('button', { name: '确认' }).click();
  await folderDialog.waitFor({ state: 'hidden' });
  await toast('数据路径已更新，重启应用后生效').waitFor();
  await page.getByTestId('data-path').getByText(chosen).waitFor();

  // A reload opens the database afresh: the one still in use, not a refusal.
  await page.reload();
  await account('alice').getByText('已登录').waitFor();
  await addAccountByCookie(page, 'BDUSS=BDUSSB; STOKEN=STOKENB');
  await account('bob').getByText('已登录').waitFor();
  await page.getByTestId('account-selector').getByText('alice').waitFor();

  await open('batch-operations');
  await body().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pickAtTop('选择源文件', ['报告.txt']);
  await body().getByRole('button', { name: '选择目标文件夹' }).click();
  await pickAtTop('选择目标文件夹', ['备份']);
  await body().getByRole('button', { name: '开始复制' }).click();
  await page.locator('.ant-notification-notice').filter({ hasText: '复制任务完成' }).getByText('成功 1，失败 0，跳过 0').waitFor();
  await page.close();
  await first.stop({ keepHome: true });
  first = null;

  second = await startTarget({ home, env });
  page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(second.startUrl);
  await account('alice').waitFor();
  await account('bob').waitFor();
  await open('settings');
  await page.getByTestId('data-path').getByText(chosen).waitFor();
  assert.ok(fs.existsSync(path.join(chosen, 'vextral.db')));
  // The new folder is in use: the old folder keeps no copy of the database or its
  // companions. The program's log stays in the default folder, whatever the data folder.
  const old = path.join(home, 'data', 'vextral');
  for (const name of ['vextral.db', 'vextral.db-wal', 'vextral.db-shm']) {
    assert.equal(fs.existsSync(path.join(old, name)), false, name);
  }
  assert.ok(fs.readFileSync(path.join(old, 'logs', 'vextral.log'), 'utf8').includes('已删除原数据目录中的旧副本'));

  await open('batch-operations');
  await body().getByRole('button', { name: '历史' }).click();
  const card = page.locator('.ant-drawer-open .batch-history-card');
  await card.first().waitFor();
  assert.equal(await card.count(), 1);
  await card.first().locator('.ant-tag', { hasText: '成功' }).waitFor();
  await page.close();
});

test('a move that cannot be carried out at the next start is told there, and the chosen folder is left as it was', { skip: binaryOnly }, async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-data-folder-'));
  const chosen = path.join(home, 'chosen');
  fs.mkdirSync(chosen);
  let run = await startTarget({ home, signIn: false });
  try {
    const session = await openSession(run.startUrl);
    const asked = await fetch(`${run.origin}/ipc/set_data_path`, {
      method: 'POST', headers: { ...session, 'Content-Type': 'application/json' }, body: JSON.stringify({ newPath: chosen }),
    });
    assert.equal(asked.status, 200, await asked.text());
    await run.stop({ keepHome: true });
    // A link planted before the next start would send the database wherever it points.
    const victim = path.join(home, 'victim.txt');
    fs.writeFileSync(victim, "someone else's file");
    fs.symlinkSync(victim, path.join(chosen, 'vextral.db'));

    run = await startTarget({ home, signIn: false });
    const page = await browser.context.newPage();
    await page.goto(run.startUrl);
    const notice = page.getByTestId('data-folder-move-failed');
    await notice.getByText('数据目录未迁移').waitFor({ timeout: 20_000 });
    await notice.getByText(`未能把数据迁移到 ${chosen}：目标目录中的 vextral.db 是符号链接`, { exact: false }).waitFor();
    assert.deepEqual(fs.readdirSync(chosen), ['vextral.db']);
    assert.equal(fs.readFileSync(victim, 'utf8'), "someone else's file");
    await page.close();
  } finally {
    await run.stop();
  }
});
