// The sync page at a power user's size, on one program: a run's file records
// opened from its history, a run of many against a run of few, with the
// program's peak memory growth for the read; and a tab of many tasks against
// a tab of few, until its first rows show.
import { startDriveSession } from '../driveSession.mjs';
import { reportFigure, reportRatio } from '../../bench/figure.mjs';
import { databaseOf, median, memoryOf, resetPeak } from './measure.mjs';

const SAMPLES = 3;
const UK = 4003;
const RECORDS = { '大运行': 200_000, '小运行': 2_000 };
const TASKS = { friend: 200, group: 20 };
const TAB_OF = { friend: '好友文件同步', group: '群组文件同步' };

// Disabled tasks of `syncType`, which the scheduler leaves alone.
async function addTasks(execute, syncType, count, now) {
  await execute(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}) `
    + 'INSERT INTO baidu_sync_tasks (id, name, sync_type, enabled, status, source_config, source_selected_dirs, target_path, '
    + 'account_uk, schedule_type, interval_seconds, sort_order, created_at, updated_at) '
    + `SELECT '${syncType}-' || i, '任务' || printf('%04d', i), $1, 0, 'idle', '{}', '["/资料"]', '/备份/' || i, $2, `
    + `'interval', 3600, i, $3, $3 FROM n`, [syncType, UK, now]);
}

// A run of the task `taskId` holding `count` file records.
async function addRun(execute, taskId, runId, count, startedAt) {
  await execute('INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, finished_at, status, files_new, '
    + "files_skipped, files_deleted, files_failed, files_renamed, duration_ms) VALUES ($1, $2, 'group', $3, $4, 'success', "
    + '$5, 0, 0, 0, 0, 60000)', [runId, taskId, startedAt, startedAt + 60, count]);
  await execute(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}) `
    + 'INSERT INTO baidu_sync_file_records (execution_id, task_id, sync_type, filename, md5, file_size, source_path, '
    + 'target_path, status, synced_at, is_directory, operation_type, operation_time, netdisk_path) '
    + "SELECT $1, $2, 'group', '第' || printf('%06d', i) || '集.mp4', '0123456789abcdef0123456789abcdef', 1000000 + i, "
    + "'/资源/第' || printf('%06d', i) || '集.mp4', '/备份/第' || printf('%06d', i) || '集.mp4', 'success', $3, 0, "
    + "'transfer', $3 + i, '/备份/第' || printf('%06d', i) || '集.mp4' FROM n", [runId, taskId, startedAt]);
}

// In the page: clicks the tab and waits for the frame that shows its first task row.
const openTab = (label) => new Promise((resolve) => {
  const tab = [...document.querySelectorAll('[data-page="auto-sync"] [role="tab"]')].find((t) => t.textContent.trim() === label);
  const start = performance.now();
  tab.click();
  const poll = () => {
    const active = document.querySelector('[data-page="auto-sync"] [role="tab"][aria-selected="true"]');
    const row = document.querySelector('[data-page="auto-sync"] .sync-task-table .ant-table-row');
    if (active?.textContent.trim() === label && row) resolve(performance.now() - start);
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
});

// In the page: clicks 详情 of the history's run row `runId` and waits for the
// frame that shows the run's first file record.
const openRun = (runId) => new Promise((resolve) => {
  const modal = () => [...document.querySelectorAll('.ant-modal')].find((m) => m.querySelector('.ant-modal-title')?.textContent.startsWith('执行历史'));
  const details = modal().querySelector(`.ant-table-row[data-row-key="${runId}"] button`);
  const start = performance.now();
  details.click();
  const poll = () => {
    const first = modal()?.querySelector('.sync-run-detail .ant-table-row');
    if (first && first.textContent.includes('第000001集.mp4')) resolve(performance.now() - start);
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
});

async function recordFigures(session, taskName) {
  const { page, target } = session;
  const syncPage = page.locator('[data-page="auto-sync"]');
  const row = syncPage.locator('.sync-task-table .ant-table-row').filter({ has: page.getByText(taskName, { exact: true }) });
  await row.getByRole('button', { name: '更多' }).click();
  await page.locator('.ant-dropdown:visible').getByText('历史记录').click();
  const history = page.locator('.ant-modal').filter({ visible: true, hasText: '执行历史' });
  await history.locator('.ant-table-row[data-row-key="大运行"]').waitFor();
  const times = { '大运行': [], '小运行': [] };
  let growth = 0;
  const peaks = resetPeak(target.pid);
  for (let sample = 0; sample < SAMPLES; sample++) {
    for (const runId of ['小运行', '大运行']) {
      resetPeak(target.pid);
      const before = memoryOf(target.pid).resident;
      times[runId].push(await page.evaluate(openRun, runId));
      growth = Math.max(growth, memoryOf(target.pid).peak - before);
      await history.getByRole('button', { name: '返回列表' }).click();
      await history.locator('.ant-table-row[data-row-key="大运行"]').waitFor();
    }
  }
  await history.locator('.ant-modal-close').click();
  await history.waitFor({ state: 'hidden' });
  const many = median(times['大运行']), few = median(times['小运行']);
  const growthMb = growth / 1048576;
  console.log(`sync records: a run of ${RECORDS['大运行']} opened in ${many.toFixed(0)} ms (median of ${SAMPLES}), `
    + `one of ${RECORDS['小运行']} in ${few.toFixed(0)} ms; the program's peak grew by at most ${growthMb.toFixed(1)} MB for a read`);
  reportRatio(`sync records: opening a run of ${RECORDS['大运行']} vs one of ${RECORDS['小运行']}`, many / few, 2);
  if (peaks) reportFigure('sync records: the back end\'s peak growth for a read of a large run', '<= 50 MB', `${growthMb.toFixed(1)} MB`, growthMb <= 50);
  else reportFigure('sync records: the back end\'s peak growth for a read of a large run', '<= 50 MB', 'not measured here', false);
}

async function taskFigures(session) {
  const { page } = session;
  const times = { friend: [], group: [] };
  for (let sample = 0; sample < SAMPLES; sample++) {
    for (const syncType of ['group', 'friend']) times[syncType].push(await page.evaluate(openTab, TAB_OF[syncType]));
  }
  const many = median(times.friend), few = median(times.group);
  console.log(`sync page: first rows of a tab of ${TASKS.friend} tasks in ${many.toFixed(0)} ms, of ${TASKS.group} in ${few.toFixed(0)} ms (medians of ${SAMPLES})`);
  reportRatio(`sync page first rows with ${TASKS.friend} tasks vs ${TASKS.group}`, many / few, 2);
}

export async function syncFigures() {
  const seed = { accounts: [{ bduss: 'BDUSSY', stoken: 'STOKENY', uk: UK, username: 'yan', bdstoken: 'BDSTOKENY', files: [] }] };
  const session = await startDriveSession({ seed });
  try {
    const { page, call } = session;
    page.setDefaultTimeout(120_000);
    const execute = await databaseOf(call);
    const now = Math.floor(Date.now() / 1000);
    for (const [syncType, count] of Object.entries(TASKS)) await addTasks(execute, syncType, count, now);
    await addRun(execute, 'group-1', '小运行', RECORDS['小运行'], now - 7200);
    await addRun(execute, 'group-1', '大运行', RECORDS['大运行'], now - 3600);
    await page.locator('[data-nav="auto-sync"]').click();
    await page.locator('[data-page="auto-sync"] [role="tab"]').first().waitFor();
    await taskFigures(session);
    await page.evaluate(openTab, TAB_OF.group);
    await recordFigures(session, '任务0001');
  } finally {
    await session.stop();
  }
}
