// The interface end to end: the built pages in Chromium against the bridge.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const shots = process.env.VEXTRAL_E2E_SHOTS || path.join(here, 'output');

let target;
let browser;
let page;

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  target = await startTarget();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
});

after(async () => {
  await browser?.close();
  await target?.stop();
});

const nav = (id) => page.locator(`[data-nav="${id}"]`);
const visiblePage = (id) => page.locator(`[data-page="${id}"]`);
const toast = (text) => page.locator('.ant-message-notice').getByText(text);

// Asks the back end through the page's own session.
const call = (name, args = {}) =>
  page.evaluate(async ([n, a]) => {
    const r = await fetch(`/ipc/${n}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(a) });
    return { status: r.status, body: await r.json() };
  }, [name, args]);

async function confirmPopover(title, okText = '确认') {
  const pop = page.locator('.ant-popover:visible').filter({ hasText: title });
  await pop.waitFor();
  await pop.getByRole('button', { name: okText }).click();
}

test('a bridge request without the session cookie is refused', async () => {
  for (const route of ['/ipc/get_db_path', '/ipc/plugin:sql|select']) {
    const answer = await fetch(target.origin + route, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
    });
    assert.ok(answer.status === 401 || answer.status === 403, `${route} answered ${answer.status}`);
  }
  const events = await fetch(target.origin + '/events');
  assert.ok(events.status === 401 || events.status === 403, `/events answered ${events.status}`);
});

test('the start address leads through the gate to the dashboard', async () => {
  await page.goto(target.startUrl);
  await page.locator('.sidebar').waitFor();
  assert.equal(await page.title(), 'Vextral');
  assert.equal(new URL(page.url()).search, '', 'the token is gone from the address');
  const labels = await page.locator('.nav-item').allInnerTexts();
  assert.deepEqual(labels.map((l) => l.trim()), ['账户管理', '文件管理', '批量处理', '自动同步', '分享管理', '设置']);
  assert.equal(await nav('account-management').getAttribute('aria-current'), 'page');
  await visiblePage('account-management').getByRole('heading', { name: '百度网盘账户' }).waitFor();
  // A browser tab has no window of ours: no window buttons.
  assert.equal(await page.locator('.title-bar__window-button').count(), 0);
  const fcp = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? -1);
  console.log(`first contentful paint: ${fcp.toFixed(0)} ms`);
  await page.screenshot({ path: path.join(shots, 'dashboard.png') });
});

test("the first frame's kit styles come with the page, not generated in it", async () => {
  await page.goto(`${target.origin}/`);
  // Read in the first frame that shows the frame with a spinner: the spinners
  // there are styled already. Unstyled, a spinner is a plain block; the kit
  // draws one spinning (relative, inline-block) or one that has stopped
  // (hidden), which the first frame may hold once the accounts read at start
  // have answered.
  const found = await page.waitForFunction(() => {
    if (!document.querySelector('.sidebar')) return false;
    const spinners = [...document.querySelectorAll('.ant-spin')];
    if (spinners.length === 0) return false;
    const generated = [...document.querySelectorAll('style[data-css-hash]')].map((s) => s.textContent);
    const unstyled = (element) => {
      const style = getComputedStyle(element);
      return style.display === 'block' && style.position === 'static';
    };
    return { generated, spinnersStyled: !spinners.some(unstyled) };
  }, null, { polling: 'raf' });
  const { generated, spinnersStyled } = await found.jsonValue();
  assert.ok(spinnersStyled, 'every spinner has its kit style');
  for (const kit of ['.ant-spin', '.ant-tooltip', '.ant-app']) {
    assert.ok(!generated.some((text) => text.includes(`${kit}{`)), `${kit} generated in the page`);
  }
});

test('when the interface cannot load, the loading screen gives way to a sentence saying so', async () => {
  const other = await browser.context.newPage();
  await other.route(/\/assets\/mountInterface-[\w-]+\.js$/, (route) => route.abort());
  await other.goto(`${target.origin}/`);
  await other.getByText('界面加载失败，请刷新页面重试').waitFor();
  assert.equal(await other.getByText('加载中...').count(), 0, 'the loading screen does not turn on');
  await other.close();
});

test('every navigation entry shows its page, and the share page stays mounted', async () => {
  const expected = {
    'file-management': '请先在标题栏选择一个百度网盘账户',
    'batch-operations': '请先在标题栏选择一个百度网盘账户',
    'auto-sync': '分享链接同步',
    'share-management': '请先在标题栏选择一个百度网盘账户',
    'account-management': '百度网盘账户',
  };
  for (const [id, text] of Object.entries(expected)) {
    await nav(id).click();
    await visiblePage(id).getByText(text, { exact: true }).waitFor();
    assert.equal(await nav(id).getAttribute('aria-current'), 'page');
  }
  // Mark the share page's element, leave, and come back: the same element is still there.
  await nav('share-management').click();
  await visiblePage('share-management').evaluate((el) => el.setAttribute('data-marker', 'kept'));
  await nav('settings').click();
  await page.getByText('存储空间管理').waitFor();
  const hidden = visiblePage('share-management');
  assert.equal(await hidden.getAttribute('data-marker'), 'kept');
  assert.equal(await hidden.evaluate((el) => getComputedStyle(el).display), 'none');
  assert.equal(await visiblePage('file-management').count(), 0, 'other pages are unmounted');
  await nav('share-management').click();
  assert.equal(await visiblePage('share-management').getAttribute('data-marker'), 'kept');
  assert.equal(await visiblePage('settings').count(), 0);
});

test('the quark tab reaches the pages and disables the account selector', async () => {
  await nav('account-management').click();
  await page.getByRole('tab', { name: '夸克网盘' }).click();
  await page.getByText('夸克网盘账户管理即将上线').waitFor();
  await page.locator('.title-bar').getByText('后续支持').waitFor();
  await page.getByRole('tab', { name: '百度网盘' }).click();
  await page.locator('.title-bar').getByText('添加百度网盘账户').waitFor();
});

test('the contact dialog shows service text as text and no unsafe link', async (t) => {
  const tag = page.locator('.title-bar__contact-tag');
  if ((await tag.count()) === 0) {
    t.skip('the service gives no contact tag');
    return;
  }
  await tag.click();
  const dialog = page.locator('.ant-modal').filter({ hasText: '联系我们' });
  await dialog.getByText('<b>使用中遇到问题？</b>').waitFor();
  assert.equal(await dialog.locator('b').count(), 0);
  assert.equal(await dialog.getByText('了解更多 →').count(), 0);
  await dialog.getByText('微信: vextral-help').waitFor();
  await dialog.locator('.ant-modal-close').click();
  await dialog.waitFor({ state: 'detached' });
});

// Runs one statement on the program's own database through the interface's SQL access.
async function execute(query, values = []) {
  const db = `sqlite:${(await call('get_db_path')).body}`;
  assert.equal((await call('plugin:sql|load', { db })).status, 200);
  const { status, body } = await call('plugin:sql|execute', { db, query, values });
  assert.equal(status, 200, JSON.stringify(body));
}

// Old task-log rows in the program's own database.
async function seedTaskLogs(count) {
  for (let i = 0; i < count; i++) {
    await execute(
      'INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) VALUES ($1, $2, $3, $4, $5)',
      ['batch_copy', 'old-task', 1_000_000 + i, 'info', '旧日志'],
    );
  }
}

const legendValue = (label) =>
  page.getByTestId('storage-panel').locator('div', { has: page.getByText(label, { exact: true }) }).last().locator('span').last();

test('storage tab: figures, folder and a clean-up', async () => {
  // The stand-in starts with 40 rows of its own.
  const rows = target.kind === 'binary' ? 3 : 40;
  if (target.kind === 'binary') await seedTaskLogs(rows);
  await nav('settings').click();
  await page.getByTestId('storage-panel').waitFor();
  assert.equal(await page.getByTestId('data-path').innerText(), target.dataDir);
  for (const label of ['数据库', '任务日志', '系统日志', '其他']) {
    await page.getByTestId('storage-panel').getByText(label, { exact: true }).waitFor();
  }
  assert.match(await page.getByTestId('storage-total').innerText(), /^\d+(\.\d+)? (B|KB|MB|GB)$/);
  assert.equal(await page.getByRole('button', { name: '恢复默认' }).count(), 0);
  assert.equal(await legendValue('任务日志').innerText(), target.kind === 'binary' ? '768 B' : '10 KB');
  await page.screenshot({ path: path.join(shots, 'settings-storage.png') });

  await page.locator('.ant-select').filter({ has: page.getByRole('combobox', { name: '清理范围' }) }).click();
  await page.locator('.ant-select-item-option').getByText('全部').click();
  await page.getByRole('button', { name: '清理任务日志' }).click();
  await confirmPopover('确认清理全部任务日志？');
  await toast(`任务日志清理完成，删除 ${rows} 条记录`).waitFor();
  await legendValue('任务日志').getByText('0 B', { exact: true }).waitFor();

  await page.getByRole('button', { name: '清理系统日志' }).click();
  await confirmPopover('确认清理全部系统日志？');
  await toast(/^系统日志清理完成，释放 \d+(\.\d+)? (B|KB|MB)$/).waitFor();
});

test('storage tab: a full clean-up that leaves a table uncleared says so, not that it is done', async (t) => {
  if (target.kind !== 'binary') {
    t.skip('the stand-in keeps no tables');
    return;
  }
  await seedTaskLogs(1);
  await execute("CREATE TRIGGER keep_logs BEFORE DELETE ON baidu_task_logs BEGIN SELECT RAISE(ABORT, '日志被锁定'); END");
  try {
    await nav('settings').click();
    await page.getByRole('button', { name: '清理全部数据' }).click();
    await confirmPopover('确认清理全部数据？', '确认清理');
    await toast('清理失败: 清除数据未完成: 百度任务日志 清除失败: 日志被锁定').waitFor();
    assert.equal(await toast(/全部数据清理完成/).count(), 0);
  } finally {
    await execute('DROP TRIGGER keep_logs');
    await execute('DELETE FROM baidu_task_logs');
  }
});

test('rate-limit tab: edit, save to disk, reset', async (t) => {
  const probe = await call('get_rate_limit_config');
  if (probe.body === 'Command get_rate_limit_config not found') {
    t.skip('this back end has no rate-limit commands yet');
    return;
  }
  await page.getByRole('tab', { name: '限流配置' }).click();
  const table = page.getByTestId('rate-limit-table');
  await table.getByText('默认配置').waitFor();
  const labels = (await table.locator('tbody tr td:first-child').allInnerTexts()).map((l) => l.trim()).filter(Boolean);
  assert.deepEqual(labels.slice(0, 5), ['默认配置', '文件管理 (复制/移动/重命名/删除)', '查询文件列表', '创建文件夹', '获取token']);
  assert.equal(labels.at(-1), '查询群组文件库列表');

  const rate = page.getByLabel('file_list rate');
  await rate.fill('0.7');
  await rate.blur();
  await page.getByRole('button', { name: '保存配置' }).click();
  await toast('限流配置已保存，立即生效').waitFor();
  const file = path.join(target.dataDir, 'batch_config.toml');
  const saved = fs.readFileSync(file, 'utf8');
  assert.match(saved, /\[api_rate_limit\.paths\.file_list\][^[]*rate = 0\.7/);
  await page.screenshot({ path: path.join(shots, 'settings-ratelimit.png') });

  await page.getByRole('button', { name: '恢复默认' }).click();
  await confirmPopover('确认恢复默认配置？');
  await toast('已恢复默认配置').waitFor();
  assert.equal(fs.existsSync(file), false);
  assert.equal(await page.getByLabel('file_list rate').inputValue(), '0.5');

  // An edit not yet saved is not dropped by leaving the page without a word.
  await page.getByLabel('file_list rate').fill('0.9');
  await page.getByLabel('file_list rate').blur();
  await nav('account-management').click();
  const ask = page.locator('.ant-modal-confirm').filter({ hasText: '限流配置有未保存的修改' });
  await ask.getByRole('button', { name: '继续编辑' }).click();
  await ask.waitFor({ state: 'detached' });
  assert.equal(await page.getByLabel('file_list rate').inputValue(), '0.9');
  await nav('account-management').click();
  await ask.getByRole('button', { name: '离开' }).click();
  await visiblePage('account-management').waitFor();
  await nav('settings').click();
  await page.getByRole('tab', { name: '限流配置' }).click();
  assert.equal(await page.getByLabel('file_list rate').inputValue(), '0.5');
  // With nothing unsaved the page is left at once.
  await nav('account-management').click();
  await visiblePage('account-management').waitFor();
  assert.equal(await ask.count(), 0);
  await nav('settings').click();
});

test('the data folder is changed through the text field and reset', async () => {
  await page.getByRole('tab', { name: '存储空间管理' }).click();
  await page.getByRole('button', { name: '更改' }).click();
  const field = page.getByRole('textbox', { name: '数据存储目录' });
  const folderDialog = page.locator('.ant-modal').filter({ hasText: '选择数据存储目录' });
  await field.fill(path.join(target.home, 'does-not-exist'));
  await folderDialog.getByRole('button', { name: '确认' }).click();
  // A refused folder keeps the dialog open, with the reason under the path.
  await folderDialog.getByText('设置失败: 目标目录不存在', { exact: true }).waitFor();

  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-data-'));
  try {
    await field.fill(elsewhere);
    await folderDialog.getByRole('button', { name: '确认' }).click();
    await toast('数据路径已更新，重启应用后生效').waitFor();
    await page.getByTestId('data-path').getByText(elsewhere).waitFor();
    await page.getByRole('button', { name: '恢复默认' }).click();
    await confirmPopover('恢复默认路径？');
    await toast('已恢复默认数据路径，重启应用后生效').waitFor();
    await page.getByTestId('data-path').getByText(target.dataDir).waitFor();
  } finally {
    fs.rmSync(elsewhere, { recursive: true, force: true });
  }
});

test('an expired drive session raises the notice, whose button opens the accounts page', async (t) => {
  if (!target.canEmit) {
    t.skip('events can be pushed only through the stand-in');
    return;
  }
  await nav('settings').click();
  await page.evaluate(async () => {
    await fetch('/__test/emit', {
      method: 'POST',
      headers: { 'X-Vextral-Key': localStorage.getItem('vextral:page-key') },
      body: JSON.stringify({ name: 'baidu-session-expired', payload: { message: '账户 测试 的登录已失效' } }),
    });
  });
  const notice = page.locator('.ant-notification-notice').filter({ hasText: '账户会话已过期' });
  await notice.getByText('账户 测试 的登录已失效').waitFor();
  await notice.getByRole('button', { name: '前往账户管理' }).click();
  await visiblePage('account-management').getByRole('heading', { name: '百度网盘账户' }).waitFor();
});
