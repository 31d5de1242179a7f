// The screen the page draws before the interface's code has loaded: drawn from
// the start's answers, with the user's name, looking exactly as the interface
// then draws it, and never where the interface would show something else.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startFakeMakerService, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

const programOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';
const skip = programOnly && 'needs the program';
const INTERFACE_CODE = /\/assets\/mountInterface-[\w-]+\.js$/;

let browser;
const stops = [];

before(async () => {
  if (!programOnly) browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const stop of stops.reverse()) await stop();
});

async function started(options) {
  const target = await startTarget(options);
  stops.push(() => target.stop());
  return target;
}

// A page of the target, with its session, that notes every screen drawn early.
async function pageOf(target) {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.addInitScript(() => {
    window.__drawn = [];
    new MutationObserver(() => {
      const drawn = document.querySelector('[data-first-screen]')?.dataset.firstScreen;
      if (drawn && window.__drawn.at(-1) !== drawn) window.__drawn.push(drawn);
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(target.startUrl);
  await page.waitForLoadState('load');
  return page;
}

// Loads the page with the interface's code held back until `release` is called.
async function loadHeld(page, origin) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await page.route(INTERFACE_CODE, async (route) => {
    await released;
    await route.continue();
  });
  await page.goto(`${origin}/`, { waitUntil: 'commit' });
  return release;
}

const shot = async (locator) => {
  await locator.page().evaluate(() => document.fonts.ready);
  return locator.screenshot({ animations: 'disabled' });
};

async function drawnThenInterface(page, screen, part) {
  const drawn = page.locator(`[data-first-screen="${screen}"]`);
  await drawn.waitFor();
  assert.equal(await drawn.getAttribute('inert'), '', 'the drawn screen takes no input');
  const before = await shot(page.locator(part));
  return async () => {
    await page.locator(`${part}`).and(page.locator(':not([data-first-screen] *)')).waitFor();
    await drawn.waitFor({ state: 'detached' });
    const after = await shot(page.locator(part));
    assert.ok(before.equals(after), `${part} looks the same drawn early and drawn by the interface`);
  };
}

test('the dashboard is drawn with the user before the interface, and looks the same after', { skip }, async () => {
  const target = await started();
  const page = await pageOf(target);
  const release = await loadHeld(page, target.origin);
  const compare = await drawnThenInterface(page, 'dashboard', '.sidebar');
  assert.equal(await page.locator('.user-info-button__name').textContent(), 'e2e-user');
  assert.equal(await page.locator('.user-avatar').textContent(), 'E');
  release();
  await compare();
  // The interface works once in place.
  await page.locator('[data-nav="settings"]').click();
  await page.getByText('存储空间管理').waitFor();
  await page.close();
});

test('the sign-in page is drawn before the interface, and looks the same after', { skip }, async () => {
  const target = await started({ signIn: false });
  const page = await pageOf(target);
  const release = await loadHeld(page, target.origin);
  const compare = await drawnThenInterface(page, 'sign-in', '.login-container');
  release();
  await compare();
  await page.getByPlaceholder('请输入用户名').fill('someone');
  assert.equal(await page.getByPlaceholder('请输入用户名').inputValue(), 'someone');
  await page.close();
});

test('with terms to accept, no dashboard is drawn before them', { skip }, async () => {
  const maker = await startFakeMakerService(process.env, ['--disclaimer', 'terms']);
  stops.push(() => maker.stop());
  const target = await started({ maker });
  const page = await pageOf(target);
  await page.getByRole('button', { name: '同意并继续' }).waitFor();
  await page.goto(`${target.origin}/`);
  await page.getByRole('button', { name: '同意并继续' }).waitFor();
  assert.deepEqual(await page.evaluate(() => window.__drawn), []);
  await page.close();
});

test('when the interface cannot load, the drawn screen gives way to a sentence saying so', { skip }, async () => {
  const target = await started();
  const page = await pageOf(target);
  await page.route(INTERFACE_CODE, (route) => route.abort());
  await page.goto(`${target.origin}/`);
  await page.getByText('界面加载失败，请刷新页面重试').waitFor();
  assert.equal(await page.locator('[data-first-screen]').count(), 0);
  await page.close();
});

test('an answer later than the start waits for leaves the interface to show the dashboard itself', { skip }, async () => {
  const target = await started();
  const page = await pageOf(target);
  await page.route('**/ipc/auth_refresh_session', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await route.continue();
  });
  await page.goto(`${target.origin}/`);
  await page.getByTestId('loading-screen').waitFor();
  await page.locator('.user-info-button').getByText('e2e-user').waitFor();
  assert.deepEqual(await page.evaluate(() => window.__drawn), []);
  await page.close();
});
