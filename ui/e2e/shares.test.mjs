// The share page end to end, in Chromium against the program in headless mode
// and the fake drive with 120 own shares (every 20th expired, every 25th
// cancelled): the list read over two pages, a link copied, three shares and
// then the expired ones cancelled; in the monitor, a snapshot of yesterday
// written through the SQL plugin, two collections with the counters changed
// between them, the two days compared, the trend points, and 清理历史.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDriveSession } from './driveSession.mjs';
import { assertDrawsLetters } from './glyphs.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const UK = 4001;
const SEED = { accounts: [{ bduss: 'BDUSSS', stoken: 'STOKENS', uk: UK, username: 'dave', bdstoken: 'BDSTOKENS' }] };
// The fake numbers its generated shares from 90000, the 120th first: share i has id 90120 - i.
const shareId = (i) => 90120 - i;
const fileName = (i) => `文件${String(i).padStart(3, '0')}.txt`;

let session;
let drive;
let page;
let call;

before(async () => {
  if (binaryOnly) return;
  session = await startDriveSession({
    seed: SEED, driveArgs: ['--share-records', '120'], permissions: ['clipboard-read', 'clipboard-write'],
  });
  ({ drive, page, call } = session);
  await page.locator('[data-nav="share-management"]').click();
});

after(async () => {
  await session?.stop();
});

const sharePage = () => page.locator('[data-page="share-management"]');
const listPane = () => sharePage().locator('[data-pane="list"]');
const monitorPane = () => sharePage().locator('[data-pane="monitor"]');
const rowOf = (name) => listPane().locator('.ant-table-row').filter({ has: page.getByText(name, { exact: true }) });
const toast = (text) => page.locator('.ant-message-notice').getByText(text, { exact: true }).first();
const confirmDialog = (title) => page.locator('.ant-modal-confirm').filter({ hasText: title });

async function cancelThrough(button, title, done) {
  await listPane().getByRole('button', { name: button }).click();
  await confirmDialog(title).getByRole('button', { name: '确认取消' }).click();
  await toast(done).waitFor();
}

test('the share list is read over two pages, a link copied, and shares cancelled', { skip: binaryOnly }, async () => {
  await listPane().getByText('共 120 个分享').waitFor();
  await listPane().getByText('（9 个已失效）').waitFor();
  const status = (i) => rowOf(fileName(i)).locator('.ant-tag').innerText();
  assert.deepEqual([await status(20), await status(25), await status(2)], ['已过期', '已取消', '正常']);
  // A share within its period says how long it has left, its expiry on hover;
  // each name has its folder beneath it.
  const validity = rowOf(fileName(3)).locator('.share-validity');
  assert.equal(await validity.innerText(), '有效期内\n剩 7 天');
  await validity.hover();
  await page.locator('.ant-tooltip').getByText(/^到期时间: \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/).waitFor();
  assert.equal(await rowOf(fileName(1)).locator('td').filter({ hasText: '永久' }).count(), 1);
  assert.equal(await rowOf(fileName(2)).locator('.share-file-folder').innerText(), '/分享');
  // Each share shows its code, drawn with the letters it holds.
  assert.equal(await rowOf(fileName(2)).locator('.share-code').innerText(), 'p002');
  await assertDrawsLetters(rowOf(fileName(4)).locator('.share-code'), 'a share code');

  await rowOf(fileName(2)).getByRole('button', { name: '复制分享链接' }).click();
  await toast('已复制分享链接').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `https://pan.example/s/1rec${shareId(2)}?pwd=p002`);

  for (const i of [1, 2, 3]) await rowOf(fileName(i)).locator('.ant-checkbox').click();
  await cancelThrough('取消分享 (3)', '确认取消 3 个分享？', '已取消 3 个分享');
  await listPane().getByText('共 117 个分享').waitFor();
  await cancelThrough('取消过期分享 (9)', '确认取消 9 个过期/失效分享？', '已取消 9 个分享');
  await listPane().getByText('共 108 个分享').waitFor();
  await listPane().getByRole('button', { name: /取消过期分享/ }).waitFor({ state: 'detached' });
  const left = await call('get_share_record', { bduss: 'BDUSSS', stoken: 'STOKENS', page: 2 });
  assert.equal(left.count, 108);
});

test('the monitor compares yesterday with today after two collections and keeps its trend', { skip: binaryOnly, timeout: 60_000 }, async () => {
  // Yesterday's snapshot of two shares, written as the interface's SQL access writes.
  const yesterday = Math.floor(Date.now() / 1000) - 86_400;
  const db = await call('plugin:sql|load', { db: `sqlite:${await call('get_db_path', {})}` });
  for (const i of [4, 5]) {
    await call('plugin:sql|execute', {
      db,
      query: 'INSERT INTO baidu_share_metrics_snapshots (account_uk, snapshot_time, share_id, shorturl, typical_path, '
        + 'status, expired_type, v_cnt, d_cnt, t_cnt, created_at) VALUES ($1, $2, $3, $4, $5, 0, 1, 1, 1, 1, $2)',
      values: [UK, yesterday, shareId(i), `1rec${shareId(i)}`, `/分享/${fileName(i)}`],
    });
  }

  await sharePage().getByRole('tab', { name: '分享监控' }).click();
  await monitorPane().waitFor();
  await monitorPane().getByRole('button', { name: '立即采集' }).click();
  await toast('采集完成: 108 条记录').waitFor();
  await toast('采集完成: 108 条记录').waitFor({ state: 'detached' });
  const counters = await fetch(`${drive.origin}/__fake/share-counters`, {
    method: 'POST', body: JSON.stringify({ share_id: shareId(4), v_cnt: 500, d_cnt: 400, t_cnt: 300 }),
  });
  assert.equal(counters.status, 200);
  await monitorPane().getByRole('button', { name: '立即采集' }).click();
  await toast('采集完成: 108 条记录').waitFor();
  // The list shows the counters the collection read, without 刷新.
  await sharePage().getByRole('tab', { name: '分享列表' }).click();
  const counts = rowOf(fileName(4)).locator('td');
  await counts.filter({ hasText: /^500$/ }).waitFor();
  assert.equal(await counts.filter({ hasText: /^400$/ }).count(), 1);
  assert.equal(await counts.filter({ hasText: /^300$/ }).count(), 1);
  await sharePage().getByRole('tab', { name: '分享监控' }).click();

  // Two days: yesterday is A, today B.
  await monitorPane().getByRole('button', { name: '对比' }).click();
  const card = (label) => monitorPane().locator(`[data-card="${label}"]`);
  await card('总分享数').getByText('108', { exact: true }).waitFor();
  await card('总分享数').getByText('↑106').waitFor();
  const views = await card('总浏览量').locator('.monitor-card-value').innerText();
  assert.ok(Number(views) > 500, `total views ${views}`);
  await card('总浏览量').locator('.delta-badge', { hasText: '↑' }).waitFor();
  const changed = monitorPane().locator('.monitor-comparison .ant-table-row').filter({ hasText: fileName(4) });
  await changed.getByText('1 → 500').waitFor();
  await changed.getByText('↑499').waitFor();

  // Yesterday's point and today's two.
  await monitorPane().locator('.share-trend-chart[data-points="3"]').waitFor();
  await monitorPane().locator('.share-trend-chart canvas').first().waitFor();

  // 清理历史 asks first; a cancel removes nothing.
  const confirmDialog = page.locator('.ant-modal-confirm').filter({ hasText: '确认清理历史快照？' });
  await monitorPane().getByRole('button', { name: '清理历史' }).click();
  await confirmDialog.getByText('将保留最近 30 次采集的快照').waitFor();
  await confirmDialog.getByRole('button', { name: /^取\s?消$/ }).click();
  await confirmDialog.waitFor({ state: 'hidden' });
  assert.equal((await call('get_share_monitor_available_dates', { accountUk: UK })).length, 2);
  // Three snapshots are within the 30 kept: the answer says nothing went.
  await monitorPane().getByRole('button', { name: '清理历史' }).click();
  await confirmDialog.getByRole('button', { name: /^清\s?理$/ }).click();
  await toast('没有需要清理的旧快照，已保留最近 30 次').waitFor();
  const dates = await call('get_share_monitor_available_dates', { accountUk: UK });
  assert.equal(dates.length, 2);

  // 30 older collections make 33: the clean-up says it removed the 3 oldest.
  for (let k = 0; k < 30; k++) {
    await call('plugin:sql|execute', {
      db,
      query: 'INSERT INTO baidu_share_metrics_snapshots (account_uk, snapshot_time, share_id, shorturl, typical_path, '
        + 'status, expired_type, v_cnt, d_cnt, t_cnt, created_at) VALUES ($1, $2, $3, $4, $5, 0, 1, 1, 1, 1, $2)',
      values: [UK, yesterday - 3 * 86_400 + k, shareId(4), `1rec${shareId(4)}`, `/分享/${fileName(4)}`],
    });
  }
  await monitorPane().getByRole('button', { name: '清理历史' }).click();
  await confirmDialog.getByRole('button', { name: /^清\s?理$/ }).click();
  await toast('已清理旧快照，保留最近 30 次，删除了 3 次更早的快照').waitFor();
  const trend = await call('get_share_monitor_global_trend', { accountUk: UK, startTime: 0, endTime: null });
  assert.equal(trend.length, 30);

  // Switched on, the automatic collection says when it comes next; switched off, it says nothing.
  const next = monitorPane().getByTestId('monitor-next');
  assert.equal(await next.count(), 0);
  await monitorPane().locator('.monitor-config .ant-switch').click();
  await next.getByText(/^下次采集 (\d{2}-\d{2} )?\d{2}:\d{2}$/).waitFor();
  await monitorPane().locator('.monitor-config .ant-switch').click();
  await next.waitFor({ state: 'detached' });
});
