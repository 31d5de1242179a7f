// Drive accounts end to end: the accounts page and the title-bar selector in
// Chromium, against the program in headless mode and the fake drive.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { addAccountByCookie, startFakeDrive } from './fakeDrive.mjs';
import { assertDrawsLetters } from './glyphs.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

let drive;
let target;
let browser;
let page;

before(async () => {
  if (binaryOnly) return;
  drive = await startFakeDrive([
    '--account', 'BDUSSA:STOKENA:1001:alice',
    '--account', 'BDUSSB:STOKENB:1002:bob',
    '--file', '1001:/big.bin:1073741824',
  ]);
  target = await startTarget({ env: { VEXTRAL_DRIVE_ORIGIN: drive.origin } });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(target.startUrl);
  await page.locator('[data-page="account-management"]').getByRole('heading', { name: '百度网盘账户' }).waitFor();
});

after(async () => {
  await browser?.close();
  await target?.stop();
  drive?.stop();
});

const toast = (text) => page.locator('.ant-message-notice').getByText(text).first();
const card = (name) => page.locator('[data-account-uk]').filter({ hasText: name });
const rows = () =>
  page.evaluate(async () => {
    const call = async (name, args) =>
      (await fetch(`/ipc/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(args) })).json();
    const db = await call('plugin:sql|load', { db: `sqlite:${await call('get_db_path', {})}` });
    return call('plugin:sql|select', { db, query: 'SELECT uk, username, bduss, is_active FROM baidu_accounts ORDER BY uk', values: [] });
  });

const addByCookie = (text) => addAccountByCookie(page, text);
// Confirms the open confirmation and waits until it has gone, so the next one is not taken for it.
async function confirm(button) {
  const dialog = page.locator('.ant-modal-confirm');
  await dialog.getByRole('button', { name: button }).click();
  await dialog.waitFor({ state: 'detached' });
}
const LONG_NAME = 'carol_with_a_really_long_english_name_for_her_account';

test('the login window cannot open headless, and a cookie with a line break is refused unsaved', { skip: binaryOnly }, async () => {
  await page.getByRole('button', { name: '添加账户' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: '添加百度网盘账户' });
  // Headless, the dialog opens where an account can be added, and says at once why the login window cannot open.
  await dialog.getByRole('tab', { name: 'Cookie登录', selected: true }).waitFor();
  await dialog.getByRole('tab', { name: '浏览器登录' }).click();
  await dialog.getByText('无头模式下无法打开登录窗口，请改用粘贴 Cookie 的方式添加账号').waitFor();
  assert.ok(await dialog.getByRole('button', { name: '扫码登录' }).isDisabled());
  await dialog.getByRole('tab', { name: 'Cookie登录' }).click();
  await assertDrawsLetters(dialog.locator('.ant-tabs-tabpane-active textarea'), 'the cookie field');
  await dialog.locator('.ant-modal-close').click();
  await dialog.waitFor({ state: 'hidden' });

  const refused = await addByCookie('BDUSS=BDUSSA\nSTOKEN=STOKENA');
  await toast('Cookie中的BDUSS含有换行、控制字符或分隔符，请检查输入').waitFor();
  assert.deepEqual(await rows(), []);
  await refused.locator('.ant-modal-close').click();
  await refused.waitFor({ state: 'hidden' });
});

test('two accounts added by cookie show their names and quota, and the selector switches between them', { skip: binaryOnly }, async () => {
  await addByCookie('PANPSC=1; BDUSS=BDUSSA; STOKEN=STOKENA');
  await toast('登录成功').waitFor();
  await card('alice').getByText('1 GB / 2 TB').waitFor();
  // The toast comes under the title bar, not over the account it names, once it has slid in.
  await page.locator('.ant-message').evaluate((messages) =>
    Promise.all(messages.getAnimations({ subtree: true }).map((animation) => animation.finished)));
  const notice = await page.locator('.ant-message-notice').filter({ hasText: '登录成功' }).first().boundingBox();
  const chosen = await page.getByTestId('account-selector').boundingBox();
  assert.ok(notice.y >= chosen.y + chosen.height, `toast at ${notice.y}, the selector ends at ${chosen.y + chosen.height}`);
  // The cards' row does not scroll sideways: its gutter stays inside the page.
  const { scrollWidth, clientWidth } = await page.locator('.account-cards').evaluate((node) =>
    ({ scrollWidth: node.scrollWidth, clientWidth: node.clientWidth }));
  assert.ok(scrollWidth <= clientWidth, `cards ${scrollWidth} px in ${clientWidth} px`);
  await card('alice').getByText('已登录').waitFor();
  const browserButton = card('alice').getByRole('button', { name: '浏览器多开' });
  assert.ok(await browserButton.isDisabled());
  await browserButton.hover({ force: true });
  await page.locator('.ant-tooltip').getByText('无头模式下无法打开浏览器窗口').waitFor();
  await addByCookie('BDUSS=BDUSSB; STOKEN=STOKENB');
  await card('bob').getByText('已登录').waitFor();

  const selector = page.getByTestId('account-selector');
  await selector.getByText('alice').waitFor();
  await selector.click();
  await page.getByRole('option').filter({ hasText: 'bob' }).click();
  await selector.getByText('bob').waitFor();
  assert.deepEqual(
    (await rows()).map((r) => [r.uk, r.username, r.is_active]),
    [[1001, 'alice', 1], [1002, 'bob', 1]],
  );
});

test('the account chosen in the title bar is current again after a reload and a restart', { skip: binaryOnly, timeout: 60_000 }, async () => {
  const selector = page.getByTestId('account-selector');
  const choose = async (name) => {
    await selector.click();
    await page.getByRole('option').filter({ hasText: name }).click();
    await selector.getByText(name).waitFor();
  };
  // bob is the newest account, the one a start takes when nothing was chosen.
  await choose('alice');
  await page.reload();
  await selector.getByText('alice').waitFor();
  await page.waitForTimeout(500);
  await selector.getByText('alice').waitFor();

  // A restart on the same port (the fixed port setting) keeps the page's storage.
  await target.stop({ keepHome: true });
  target = await startTarget({ home: target.home, port: target.port, env: { VEXTRAL_DRIVE_ORIGIN: drive.origin } });
  await page.goto(target.startUrl);
  await selector.getByText('alice').waitFor();
  await choose('bob');
  await page.reload();
  await selector.getByText('bob').waitFor();
});

test('log out, reactivate and delete change the stored row; the selector follows', { skip: binaryOnly }, async () => {
  await card('bob').getByRole('button', { name: '退出登录' }).click();
  await confirm(/^确\s?定$/);
  await toast('已退出登录').waitFor();
  await card('bob').getByText('已停用').waitFor();
  await page.getByTestId('account-selector').getByText('alice').waitFor();
  assert.equal((await rows()).find((r) => r.uk === 1002).is_active, 0);

  await card('bob').getByRole('button', { name: '重新激活' }).click();
  await toast('账户 "bob" 已重新激活').waitFor();
  assert.equal((await rows()).find((r) => r.uk === 1002).is_active, 1);

  await card('bob').getByRole('button', { name: '退出登录' }).click();
  await confirm(/^确\s?定$/);
  await card('bob').getByRole('button', { name: '彻底删除' }).click();
  await confirm('确认删除');
  await toast('已彻底删除').waitFor();
  await card('bob').waitFor({ state: 'detached' });
  assert.deepEqual((await rows()).map((r) => r.uk), [1001]);
});

test('an account whose cookies the drive refuses shows invalid and stays stored', { skip: binaryOnly }, async () => {
  await page.evaluate(async (name) => {
    const call = async (name, args) =>
      (await fetch(`/ipc/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(args) })).json();
    const db = await call('plugin:sql|load', { db: `sqlite:${await call('get_db_path', {})}` });
    await call('plugin:sql|execute', {
      db,
      query: 'INSERT INTO baidu_accounts (uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at) VALUES ($1, $2, NULL, $3, $4, 1, 1, 1)',
      values: [1003, name, 'STALE', 'STALE'],
    });
  }, LONG_NAME);
  await page.getByRole('button', { name: '刷新全部' }).click();
  await card('carol').getByText('已失效').waitFor();
  await card('carol').getByRole('button', { name: '重新登录' }).waitFor();
  assert.deepEqual((await rows()).find((r) => r.uk === 1003), { uk: 1003, username: LONG_NAME, bduss: 'STALE', is_active: 1 });
  // A long name is cut with an ellipsis inside its card; the avatar keeps its size.
  const layout = await card('carol').evaluate((element) => {
    const name = element.querySelector('[data-testid="account-name"]');
    const avatar = element.querySelector('.ant-avatar').getBoundingClientRect();
    return { cut: name.scrollWidth > name.clientWidth, inside: name.getBoundingClientRect().right <= element.getBoundingClientRect().right,
      ellipsis: getComputedStyle(name).textOverflow, avatar: [avatar.width, avatar.height] };
  });
  assert.deepEqual(layout, { cut: true, inside: true, ellipsis: 'ellipsis', avatar: [64, 64] });
});
