// The maker service's notices end to end: the built program in headless mode
// against the fake maker service, in Chromium. A crash log left by an earlier
// run is offered after sign-in and deleted only once the service took it;
// announcements pop up in order, fill the notification centre, and render no
// raw HTML or script links.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startFakeMakerService, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

const programOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

// Each test signs in on a fake service of its own.
let maker;
let browser;
const runs = [];
const makers = [];

before(async () => {
  if (programOnly) return;
  browser = await launchBrowser();
});

beforeEach(async () => {
  if (programOnly) return;
  maker = await startFakeMakerService(process.env);
  makers.push(maker);
});

after(async () => {
  await browser?.close();
  for (const run of runs) await run.stop();
  for (const service of makers) await service.stop();
});

const post = (url, body) =>
  fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
const toast = (page, text) => page.locator('.ant-message-notice').getByText(text).waitFor();

async function openDashboard(options = {}) {
  const run = await startTarget({ maker, ...options });
  runs.push(run);
  const page = await browser.context.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(run.startUrl);
  return { run, page };
}

function announcement(id, fields) {
  return {
    id,
    title: `公告 ${id}`,
    content: `内容 ${id}`,
    type: 'promotion',
    priority: 0,
    version: null,
    update_strategy: null,
    changelog: null,
    download_url: null,
    created_at: `2026-12-01T00:${String(id % 60).padStart(2, '0')}:00Z`,
    expires_at: null,
    ...fields,
  };
}

// A data folder holding the crash log an earlier run left.
function homeWithCrashLog() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-'));
  const crashLog = path.join(home, 'run', 'vextral', 'vextral_crash.log');
  fs.mkdirSync(path.dirname(crashLog), { recursive: true, mode: 0o700 });
  fs.writeFileSync(crashLog, '=== CRASH REPORT ===\nMessage: 测试崩溃\n=== END ===\n\n', { mode: 0o600 });
  return { home, crashLog };
}

test('a crash log is offered, kept on a failed upload, and removed once sent', { skip: programOnly && 'needs the program' }, async () => {
  await post(`${maker.url}/__fake/announcements`, []);
  const { home, crashLog } = homeWithCrashLog();

  const { page } = await openDashboard({ home });
  const dialog = page.locator('.crash-report-dialog');
  await dialog.getByText('测试崩溃').waitFor();

  await post(`${maker.url}/__fake/script`, { path: '/api/v1/crash-reports', status: 500, body: 'down' });
  await dialog.getByRole('button', { name: '上报崩溃日志' }).click();
  await toast(page, '上报失败，请稍后重试');
  assert.ok(fs.existsSync(crashLog), 'a failed upload keeps the log');

  await post(`${maker.url}/__fake/clear-scripts`, {});
  await dialog.getByRole('button', { name: '上报崩溃日志' }).click();
  await toast(page, '崩溃日志已上报，感谢反馈！');
  await dialog.waitFor({ state: 'detached' });
  assert.ok(!fs.existsSync(crashLog), 'the sent log is removed');
  const received = await (await fetch(`${maker.url}/__fake/crash-reports`)).json();
  assert.equal(received.length, 1);
  assert.equal(received[0].platform, 'linux');
  assert.match(received[0].crash_log, /测试崩溃/);

  await page.reload();
  await page.locator('.sidebar').waitFor();
  await page.waitForTimeout(500);
  assert.equal(await dialog.count(), 0, 'no dialog after a reload');
  await page.close();
});

test('announcements pop up in order and fill the notification centre safely', { skip: programOnly && 'needs the program' }, async () => {
  const items = [
    announcement(1, { type: 'startup', title: '启动公告', created_at: '2026-11-01T00:00:00Z' }),
    announcement(2, {
      type: 'maintenance',
      title: '维护通知',
      priority: 2,
      content: '今晚维护 <img src="x" onerror="window.__unsafe = 1"> [危险链接](javascript:window.__unsafe=2) [官网](https://example.com/)',
    }),
    announcement(3, { type: 'update', title: '新版本', priority: 1, version: '9.9.9', update_strategy: 'optional', changelog: '- 修复' }),
    announcement(4, { type: 'feature', title: '只在通知中心', priority: 0 }),
  ];
  // 103 in all: 100 stay unread once the three pop-ups are closed.
  for (let id = 5; id <= 103; id += 1) items.push(announcement(id));
  await post(`${maker.url}/__fake/announcements`, items);

  const { page } = await openDashboard();
  const popup = page.locator('.announcement-popup');
  await popup.getByText('启动公告').waitFor();
  await popup.getByRole('button', { name: '确认' }).click();

  await popup.getByText('维护通知').waitFor();
  await popup.getByText('今晚维护').waitFor();
  assert.equal(await popup.locator('img').count(), 0, 'no raw image tag');
  assert.equal(await popup.locator('a[href^="javascript"]').count(), 0, 'no script link');
  await popup.getByText('危险链接').waitFor();
  assert.equal(await page.evaluate(() => window.__unsafe), undefined);
  await popup.getByRole('button', { name: '确认' }).click();

  await popup.getByText('新版本').first().waitFor();
  await popup.getByRole('button', { name: '稍后提醒' }).click();
  await popup.waitFor({ state: 'detached' });
  await page.waitForTimeout(300);
  assert.equal(await popup.count(), 0, 'the priority-0 feature does not pop up');

  await page.getByRole('button', { name: /发现新版本 v9\.9\.9/ }).waitFor();
  const bell = page.getByRole('button', { name: '通知中心' });
  await bell.locator('.notification-badge').getByText('99+').waitFor();
  await bell.click();
  const panel = page.locator('.notification-panel');
  await panel.getByText('只在通知中心').first().waitFor();
  // The pointer still on the bell: its tooltip stays away from the open panel.
  await page.locator('.notification-bell').hover();
  await page.waitForTimeout(400);
  assert.equal(await page.locator('.ant-tooltip:visible').filter({ hasText: '通知中心' }).count(), 0);
  // Off the bell, so its tooltip goes and leaves the panel's buttons free.
  await panel.hover();
  await page.locator('.ant-tooltip').filter({ hasText: '通知中心' }).waitFor({ state: 'hidden' });
  await panel.getByRole('button', { name: '全部已读' }).click();
  await bell.locator('.notification-badge').waitFor({ state: 'detached' });
  await page.close();
});

test('after a crash the start-up dialogs open one at a time, the crash report first', { skip: programOnly && 'needs the program' }, async () => {
  await post(`${maker.url}/__fake/announcements`, [
    announcement(1, { type: 'startup', title: '欢迎使用 Vextral' }),
    announcement(2, { type: 'update', title: '新版本 v9.9.9', priority: 1, version: '9.9.9', update_strategy: 'optional' }),
  ]);
  const { home } = homeWithCrashLog();

  const { page } = await openDashboard({ home });
  const open = page.locator('.ant-modal-wrap:visible .ant-modal');
  const crash = page.locator('.crash-report-dialog');
  await crash.getByText('测试崩溃').waitFor();
  // Long enough for the announcements check to have come back.
  await page.locator('.notification-badge').waitFor();
  assert.equal(await open.count(), 1, 'only the crash report is open');
  await crash.getByRole('button', { name: '忽略' }).click();

  const popup = page.locator('.announcement-popup');
  await popup.getByText('欢迎使用 Vextral').waitFor();
  assert.equal(await open.count(), 1, 'one pop-up at a time');
  await popup.getByRole('button', { name: '确认' }).click();
  await popup.getByText('新版本 v9.9.9').waitFor();
  assert.equal(await popup.locator('.ant-modal-title').textContent(), '版本更新新版本 v9.9.9', 'the version once');
  assert.equal(await open.count(), 1);
  await popup.getByRole('button', { name: '稍后提醒' }).click();
  await popup.waitFor({ state: 'detached' });
  await page.close();
});
