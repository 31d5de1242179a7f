// The in-app update end to end: a program installed with script/install, the
// fake maker service offering a signed package, Chromium clicking through the
// title bar's badge. A verified package switches `current`, the page is told
// so, and the program restarts; a tampered package, a redirect off the rule or
// a program of another version switch nothing and the download page opens
// instead.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startFakeMakerService, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const built = path.dirname(process.env.VEXTRAL_BINARY || path.join(repoRoot, 'build/default/src/vextral'));
const programOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';
const skip = programOnly ? 'needs the program' : !fs.existsSync(path.join(built, 'vextral_desktop.so')) && 'needs the desktop module';

let browser;
let work;
let installedVersion;
const cleanups = [];

before(async () => {
  if (programOnly) return;
  browser = await launchBrowser();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-update-'));
  installedVersion = execFileSync(path.join(built, 'vextral'), ['--version'], { encoding: 'utf8' }).trim().split(' ')[1];
});

after(async () => {
  await browser?.close();
  for (const cleanup of cleanups.reverse()) await cleanup();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// The package offered as 9.9.9: a program that answers --version as
// `printed`, says it started, and goes on as the built program.
function makePackage(printed = '9.9.9') {
  const folder = path.join(work, `package-${printed}`);
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(
    path.join(folder, 'vextral'),
    `#!/bin/sh\nif [ "$1" = "--version" ]; then echo "Vextral ${printed}"; exit 0; fi\necho "Vextral ${printed} 已重启"\nexec "${path.join(built, 'vextral')}" "$@"\n`,
    { mode: 0o755 },
  );
  fs.copyFileSync(path.join(built, 'vextral_desktop.so'), path.join(folder, 'vextral_desktop.so'));
  const artefact = path.join(work, `vextral-9.9.9-printing-${printed}.tar.gz`);
  execFileSync('tar', ['-czf', artefact, '-C', folder, 'vextral', 'vextral_desktop.so']);
  return artefact;
}

// Notes every failure text the update dialog shows, for as long as the page lives.
async function watchForFailures(page) {
  await page.evaluate(() => {
    window.__updateFailures = [];
    new MutationObserver(() => {
      const text = document.querySelector('.update-progress-dialog')?.textContent ?? '';
      for (const failure of ['更新失败', '无可用的更新方式']) {
        if (text.includes(failure) && !window.__updateFailures.includes(failure)) window.__updateFailures.push(failure);
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

function install(name) {
  const prefix = path.join(work, name);
  execFileSync('bash', [path.join(repoRoot, 'script/install'), '--prefix', prefix, '--from', built], { stdio: 'ignore' });
  return prefix;
}

const updateAnnouncement = (downloadUrl) => ({
  id: 1,
  title: '新版本 9.9.9',
  content: '修复若干问题',
  type: 'update',
  priority: 0,
  version: '9.9.9',
  update_strategy: 'optional',
  changelog: '- 修复若干问题',
  download_url: downloadUrl,
  created_at: '2026-12-01T00:00:00Z',
  expires_at: null,
});

async function startInstalled(prefix, makerArgs, downloadUrl) {
  return startOffered(prefix && path.join(prefix, 'current', 'vextral'), makerArgs, downloadUrl);
}

// The program at `binary` (the built one when null), offered release 9.9.9,
// with the update started from the title bar's badge.
async function startOffered(binary, makerArgs, downloadUrl) {
  const maker = await startFakeMakerService(process.env, makerArgs);
  cleanups.push(() => maker.stop());
  await fetch(`${maker.url}/__fake/announcements`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify([updateAnnouncement(downloadUrl)]),
  });
  const run = await startTarget({
    maker,
    ...(binary && { binary }),
    env: { VEXTRAL_UPDATER_PUBLIC_KEY: maker.updaterKey },
  });
  cleanups.push(() => run.stop());
  const page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(run.startUrl);
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (url) => void window.__opened.push(url);
  });
  await watchForFailures(page);
  await page.getByRole('button', { name: /发现新版本 v9\.9\.9/ }).click();
  await page.locator('.announcement-detail').getByRole('button', { name: '立即更新' }).click();
  return { run, page };
}

async function until(check, what, ms = 30_000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('a verified package: the page is told, no failure follows, and the new program serves the tab', { skip, timeout: 120_000 }, async () => {
  const artefact = makePackage();
  const prefix = install('good');
  const { run, page } = await startInstalled(prefix, ['--release', '9.9.9', '--artefact', artefact], null);
  // The answer comes before the restart, so the page says the update is in.
  await page.locator('.update-progress-dialog').getByText('更新完成').waitFor();
  await until(() => /Vextral 9\.9\.9 已重启/.test(run.output()), 'the restart');
  await until(() => (run.output().match(/Vextral 已启动:/g) ?? []).length === 2, 'the new start line');
  assert.equal(fs.readlinkSync(path.join(prefix, 'current')), 'versions/9.9.9');
  assert.deepEqual(fs.readdirSync(path.join(prefix, 'versions')).sort(), [installedVersion, '9.9.9']);

  // The old session is gone: the tab says so, and the new address opens it again.
  await page.locator('.ant-modal').filter({ hasText: '此页面已与 Vextral 断开' }).waitFor({ timeout: 30_000 });
  assert.deepEqual(await page.evaluate(() => window.__updateFailures), []);
  const newAddress = [...run.output().matchAll(/http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+/g)].at(-1)[0];
  await page.goto(newAddress);
  await page.locator('.login-card, .sidebar').first().waitFor();
  const answer = await page.evaluate(async () => (await fetch('/ipc/plugin:app|version', {
    method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: '{}',
  })).status);
  assert.equal(answer, 200);
  await page.close();
});

test('a redirect to plain http elsewhere, or a program of another version: nothing switched', { skip, timeout: 120_000 }, async () => {
  const cases = [
    { name: 'redirected', args: ['--release', '9.9.9', '--artefact', makePackage(), '--release-redirect', 'elsewhere'] },
    { name: 'mislabelled', args: ['--release', '9.9.9', '--artefact', makePackage('1.0.0')] },
  ];
  for (const { name, args } of cases) {
    const prefix = install(name);
    const { run, page } = await startInstalled(prefix, args, 'https://example.com/download');
    await page.waitForFunction(() => window.__opened.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__opened), ['https://example.com/download'], name);
    assert.equal(fs.readlinkSync(path.join(prefix, 'current')), `versions/${installedVersion}`, name);
    assert.deepEqual(fs.readdirSync(path.join(prefix, 'versions')), [installedVersion], name);
    assert.ok(!run.exited(), name);
    await page.close();
  }
});

test('a tampered package switches nothing and opens the download page', { skip, timeout: 120_000 }, async () => {
  const artefact = makePackage();
  const prefix = install('tampered');
  const args = ['--release', '9.9.9', '--artefact', artefact, '--release-signing', 'flipped-byte'];
  const { run, page } = await startInstalled(prefix, args, 'https://example.com/download');
  await page.waitForFunction(() => window.__opened.length > 0);
  assert.deepEqual(await page.evaluate(() => window.__opened), ['https://example.com/download']);
  assert.equal(fs.readlinkSync(path.join(prefix, 'current')), `versions/${installedVersion}`);
  assert.deepEqual(fs.readdirSync(path.join(prefix, 'versions')), [installedVersion]);
  assert.ok(!run.exited());
  await page.close();

  // Without a download page there is nothing left to offer.
  const second = await startInstalled(prefix, args, null);
  await second.page.locator('.update-progress-dialog').getByText('无可用的更新方式').waitFor();
  await second.page.getByRole('button', { name: '关闭' }).click();
  await second.page.locator('.update-progress-dialog').waitFor({ state: 'detached' });
  await second.page.close();
});

test('a program not made by script/install says why it cannot update and where to go instead', { skip: programOnly && 'needs the program', timeout: 60_000 }, async () => {
  const artefact = path.join(work, 'any-artefact.tar.gz');
  fs.writeFileSync(artefact, 'not installed anyway');
  const args = ['--release', '9.9.9', '--artefact', artefact];
  const dialog = (page) => page.locator('.update-progress-dialog');

  // No download page: the reason and the way to an install that updates itself.
  const bare = await startOffered(null, args, null);
  await dialog(bare.page).getByText('更新失败').waitFor();
  await dialog(bare.page).getByText('原因：当前安装方式不支持应用内更新').waitFor();
  await dialog(bare.page).getByText(/script\/install/).waitFor();
  await bare.page.getByRole('button', { name: '关闭' }).click();
  await dialog(bare.page).waitFor({ state: 'detached' });
  await bare.page.close();

  // With one: it opens, and its link stays in the dialog with the reason.
  const linked = await startOffered(null, args, 'https://example.com/download');
  await dialog(linked.page).getByText('原因：当前安装方式不支持应用内更新').waitFor();
  assert.deepEqual(await linked.page.evaluate(() => window.__opened), ['https://example.com/download']);
  await dialog(linked.page).getByRole('link', { name: 'https://example.com/download' }).click();
  assert.deepEqual(await linked.page.evaluate(() => window.__opened), ['https://example.com/download', 'https://example.com/download']);
  await linked.page.close();
});
