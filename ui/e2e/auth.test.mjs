// The maker-service account end to end: the built program in headless mode
// against the fake maker service, in Chromium. Registration with an e-mailed
// code (a malformed address asks for none), the terms, sign-out, sign-in with
// remember-me, a restart that keeps the session, and a restart while the
// service is down (offline, cached user).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startFakeMakerService, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

const programOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

let maker;
let browser;
const runs = [];

before(async () => {
  if (programOnly) return;
  maker = await startFakeMakerService(process.env, ['--disclaimer', 'terms']);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const run of runs) await run.stop();
  await maker?.stop();
  if (runs[0]) fs.rmSync(runs[0].home, { recursive: true, force: true });
});

async function openRun(home) {
  if (runs.length) await runs.at(-1).stop({ keepHome: true });
  const run = await startTarget({ maker, signIn: false, home });
  runs.push(run);
  const page = await browser.context.newPage();
  page.setDefaultTimeout(10_000);
  await page.goto(run.startUrl);
  return page;
}

const toast = (page, text) => page.locator('.ant-message-notice').getByText(text).waitFor();

// A file of the interface held back until `release()`; `asked()` tells whether the page has asked for it.
async function holdBack(page, file) {
  let release = () => undefined;
  const held = new Promise((resolve) => (release = resolve));
  let asked = false;
  await page.route(file, async (route) => {
    asked = true;
    await held;
    await route.continue();
  });
  return { release: () => release(), asked: () => asked };
}

// As a user who sends the form again until it answers (a click before the
// interface has taken the page over does nothing).
async function untilToast(page, text, act) {
  for (let tries = 0; ; tries++) {
    await act();
    try {
      return await page.locator('.ant-message-notice').getByText(text).first().waitFor({ timeout: 1000 });
    } catch (failure) {
      if (tries >= 8) throw failure;
    }
  }
}

async function acceptTerms(page) {
  await page.getByText('服务条款').first().waitFor();
  await page.getByText('用户协议').waitFor();
  // The window's title bar stays above the terms' backdrop: what is under the
  // pointer there is the strip the desktop window is moved by, not the backdrop.
  // (A quarter of the way along: the sign-in's toast slides in over its middle.)
  const strip = await page.locator('.disclaimer-titlebar').boundingBox();
  assert.ok(strip && strip.y === 0 && strip.height > 0, JSON.stringify(strip));
  const under = await page.evaluate(([x, y]) => {
    const found = document.elementFromPoint(x, y);
    return found?.closest('[data-window-drag]') ? 'strip' : found?.outerHTML.slice(0, 300);
  }, [strip.x + strip.width / 4, strip.y + strip.height / 2]);
  assert.equal(under, 'strip');
  await page.getByRole('button', { name: '同意并继续' }).click();
  await page.locator('.sidebar').waitFor();
}

// The page answers the user before the kit's code has come: it is held back
// here, and the field still takes what is typed; a toast asked for meanwhile
// shows once the kit is there.
test('the sign-in page takes keys before the kit has loaded, and shows its toasts once it has', { skip: programOnly && 'needs the program' }, async () => {
  const run = await startTarget({ maker, signIn: false });
  const page = await browser.context.newPage();
  page.setDefaultTimeout(10_000);
  const kit = await holdBack(page, /\/assets\/kit-[\w-]+\.js$/);
  try {
    await page.goto(run.startUrl);
    const field = page.getByPlaceholder('请输入用户名');
    await field.pressSequentially('amy');
    await page.getByRole('button', { name: '登 录' }).click();
    assert.equal(await field.inputValue(), 'amy');
    assert.equal(await page.locator('.ant-message-notice').count(), 0, 'no toast without the kit');
    assert.ok(kit.asked(), 'the kit is asked for once the page is drawn');
    kit.release();
    await toast(page, '请填写用户名和密码');
    assert.equal(await field.inputValue(), 'amy', 'the page drawn is the one typed into');
  } finally {
    kit.release();
    await page.close();
    await run.stop();
  }
});

// A signed-out start is sent the sign-in page drawn in its document: it takes
// what is typed before the interface's code has come (held back here), and the
// interface takes that page over with what was typed, in a browser tab and in
// the desktop window, whose window controls it adds; nothing is drawn anew.
for (const [where, desktop] of [['a browser tab', false], ['the desktop window', true]]) {
  test(`the sign-in page is drawn before the interface's code runs, in ${where}, and keeps what was typed into it`, { skip: programOnly && 'needs the program' }, async () => {
    const run = await startTarget({ maker, signIn: false });
    const page = await browser.context.newPage();
    page.setDefaultTimeout(10_000);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    if (desktop) await page.addInitScript(() => (window.webkit = { messageHandlers: { vextralWindow: { postMessage() {} } } }));
    const code = await holdBack(page, /\/assets\/mountInterface-[\w-]+\.js$/);
    try {
      await page.goto(run.startUrl);
      const name = page.getByPlaceholder('请输入用户名');
      await name.pressSequentially('amy');
      await page.getByPlaceholder('请输入密码').pressSequentially('not-her-password');
      // Sent before the page is the interface's: it goes nowhere.
      await page.getByRole('button', { name: '登 录' }).click();
      assert.equal(new URL(page.url()).search, '', 'nothing typed reaches the address');
      assert.ok(code.asked(), 'the interface is on its way');
      assert.equal(await page.locator('.auth-control-btn').count(), 0, 'drawn for a browser tab');
      code.release();
      // Taken over: the window controls come in the desktop window, and the
      // form sends what was typed before (the service refuses the password).
      if (desktop) await page.getByTitle('最小化').waitFor();
      await untilToast(page, '用户名或密码错误', () => page.getByRole('button', { name: '登 录' }).click());
      assert.equal(await name.inputValue(), 'amy');
      // React tells of a drawn page that differs from its first render (and draws the page anew).
      assert.deepEqual(errors.filter((e) => /hydrat|Minified React error #4(18|19|23|25)/i.test(e)), []);
    } finally {
      code.release();
      await page.close();
      await run.stop();
    }
  });
}

test('register, sign out, sign in, restart, and go offline', { skip: programOnly && 'needs the program' }, async () => {
  let page = await openRun();
  await page.getByText('多网盘智能管理工具').waitFor();

  await page.getByRole('button', { name: '注册', exact: true }).click();
  await page.getByPlaceholder('请输入用户名').fill('newcomer');
  // A malformed address is refused before any code is asked for.
  await page.getByPlaceholder('请输入邮箱').fill('bad-email');
  await page.getByRole('button', { name: '获取验证码' }).click();
  await toast(page, '请输入有效的邮箱地址');
  await page.getByRole('button', { name: '获取验证码' }).waitFor();
  assert.deepEqual(await (await fetch(`${maker.url}/__fake/codes?email=bad-email`)).json(), []);

  await page.getByPlaceholder('请输入邮箱').fill('newcomer@example.com');
  await page.getByRole('button', { name: '获取验证码' }).click();
  await toast(page, '验证码已发送');
  await page.getByRole('button', { name: '120s' }).waitFor();
  const codes = await (await fetch(`${maker.url}/__fake/codes?email=newcomer%40example.com`)).json();
  await page.getByPlaceholder('请输入6位验证码').fill(codes.at(-1).code);
  await page.getByPlaceholder('请输入密码（至少6位）').fill('newcomer-pw');
  await page.getByPlaceholder('请再次输入密码').fill('newcomer-pw');
  await page.getByRole('button', { name: '注 册' }).click();
  await acceptTerms(page);
  await page.locator('.user-info-button').getByText('newcomer').waitFor();

  await page.locator('.user-info-button').click();
  await page.getByText('退出登录').click();
  await page.getByText('多网盘智能管理工具').waitFor();

  await page.getByPlaceholder('请输入用户名').fill('newcomer');
  await page.getByPlaceholder('请输入密码').fill('newcomer-pw');
  await page.getByLabel('记住我（30天有效）').check();
  await page.getByRole('button', { name: '登 录' }).click();
  await acceptTerms(page);
  const saved = JSON.parse(await page.evaluate(() => localStorage.getItem('vextral_saved_login')));
  assert.deepEqual(Object.keys(saved).sort(), ['saved_at', 'username']);
  assert.equal(saved.username, 'newcomer');

  // The next start is still signed in; the terms are shown again for this run.
  const home = runs[0].home;
  await page.close();
  page = await openRun(home);
  await acceptTerms(page);
  await page.locator('.user-info-button').getByText('newcomer').waitFor();

  // With the service down the session goes on offline with the cached user.
  await page.close();
  await maker.stop();
  page = await openRun(home);
  await page.locator('.sidebar').waitFor();
  await page.locator('.user-info-button').getByText('newcomer').waitFor();
  await page.close();
});
