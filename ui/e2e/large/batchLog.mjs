// A batch rename of many files with its live log open: how much of the run the
// page is blocked by long tasks, how late a key typed into the log's search
// box is answered during the run against the same key once it has ended, and
// a search over the run's whole log against the same search over a short one.
import { openBatchPage } from '../batchPage.mjs';
import { FAST_PACING } from '../fakeDrive.mjs';
import { reportFigure, reportRatio } from '../../bench/figure.mjs';
// The pause the log's search waits for after the last key (the batch log view's).
const LOG_SEARCH_DEBOUNCE_MS = 200;
import { median } from './measure.mjs';

const SHORT_LOG_FILES = 18;
const KEY_GAP_MS = 150;
const IDLE_KEYS = 12;
const NEEDLE = '文件0001';
const FRAME_MS = 1000 / 60;
// Files renamed a hundred to a request, as a real drive takes them: the run is
// as fast as the drive allows, and its lines arrive as fast as they can.
const PACING = FAST_PACING.replace('batch_size = 1\n', 'batch_size = 100\n');

const named = (folder, count) => Array.from({ length: count },
  (_, i) => ({ path: `/${folder}/文件${String(i + 1).padStart(5, '0')}.txt`, size: 1 }));

// In the page: the long tasks and, for each key pressed, the time from the key
// to the frame after its handling.
function installProbes() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    list.getEntries().forEach((entry) => window.__longTasks.push({ start: entry.startTime, duration: entry.duration }));
  }).observe({ type: 'longtask' });
  window.__keyAnswers = [];
  document.addEventListener('keydown', (event) => {
    const pressed = event.timeStamp;
    requestAnimationFrame(() => window.__keyAnswers.push(performance.now() - pressed));
  }, true);
}

// In the page: types `needle` into the open log's search box and waits for the
// frame that shows its count of matches.
const searchLog = (needle) => new Promise((resolve) => {
  const input = document.querySelector('.ant-drawer-open .batch-log-search input');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const start = performance.now();
  setValue.call(input, needle);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  const poll = () => {
    const count = document.querySelector('.ant-drawer-open .batch-log-count')?.textContent ?? '';
    if (needle ? count.startsWith('匹配') : count === '') resolve({ ms: performance.now() - start, count });
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
});

async function setRegexRule(session) {
  const { page, tabBody } = session;
  await tabBody().getByRole('checkbox', { name: '递归处理子文件（从最深层开始）' }).check();
  await tabBody().getByRole('radio', { name: '仅文件' }).check();
  const rule = tabBody().locator('.rename-rule-row').first();
  await rule.locator('.ant-select').click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: '正则表达式' }).click();
  await rule.getByPlaceholder('输入正则表达式').fill('^文件');
  await rule.getByPlaceholder('替换为').fill('档案');
}

async function clearPicked(session) {
  const closers = session.tabBody().locator('.batch-tags .ant-tag-close-icon');
  while (await closers.count() > 0) await closers.first().click();
}

// Starts the rename of the files of `folder`; answers the page's clock at the start.
async function startRename(session, folder) {
  const { page, tabBody, pick, toast } = session;
  await clearPicked(session);
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择文件', [], [folder]);
  const start = await page.evaluate(() => performance.now());
  await tabBody().getByRole('button', { name: '开始重命名' }).click();
  await toast('批量重命名任务已启动').waitFor();
  return start;
}

const runEnded = async (session) => {
  const [row] = await session.invoke('get_batch_history', { limit: 1 });
  return row && row.status !== 'running';
};

// Presses keys into the focused search box every KEY_GAP_MS until `done()`:
// a digit that narrows the lines, then the key that takes it back.
async function typeUntil(page, done) {
  let typed = false;
  for (let presses = 0; ; presses++) {
    if (presses % 2 === 0 && await done()) break;
    await page.keyboard.press(typed ? 'Backspace' : '7');
    typed = !typed;
    await page.waitForTimeout(KEY_GAP_MS);
  }
  if (typed) await page.keyboard.press('Backspace');
}

export async function batchLogFigures({ short }) {
  const files = short ? 2_000 : 20_000;
  const seed = {
    accounts: [{
      bduss: 'BDUSSR', stoken: 'STOKENR', uk: 4002, username: 'rui', bdstoken: 'BDSTOKENR',
      files: [...named('短', SHORT_LOG_FILES), ...named('长', files)],
    }],
  };
  const session = await openBatchPage({ seed, pacing: PACING });
  try {
    const { page, openTab, openDrawer, closeDrawer, newestTaskEnds } = session;
    page.setDefaultTimeout(short ? 120_000 : 600_000);
    await page.evaluate(installProbes);
    await openTab('批量重命名');
    await setRegexRule(session);
    const log = openDrawer('执行日志');

    // The short run, and a search over its log.
    await startRename(session, '短');
    await newestTaskEnds('rename', 'success');
    await log.getByText('[SUCCESS] 批量重命名完成').waitFor();
    const shortSearch = await page.evaluate(searchLog, NEEDLE);
    await page.evaluate(searchLog, '');
    const shortLines = (await session.invoke('get_batch_task_logs', {
      taskId: await session.invoke('get_latest_batch_task_id', { operationType: 'rename' }), limit: -1 })).length;
    await closeDrawer('执行日志');

    // The long run with its log open, typing into the log's search box throughout.
    const start = await startRename(session, '长');
    await log.getByPlaceholder('搜索日志...').click();
    await page.evaluate(() => { window.__keyAnswers = []; });
    await typeUntil(page, () => runEnded(session));
    const end = await page.evaluate(() => performance.now());
    const runKeys = await page.evaluate(() => window.__keyAnswers);
    const longTasks = (await page.evaluate(() => window.__longTasks)).filter((task) => task.start >= start && task.start <= end);
    await log.getByText('[SUCCESS] 批量重命名完成').waitFor();

    // The same keys with the run over, and the search over its whole log.
    await page.evaluate(() => { window.__keyAnswers = []; });
    let idlePresses = 0;
    await typeUntil(page, async () => (idlePresses += 2) > IDLE_KEYS);
    const idleKeys = await page.evaluate(() => window.__keyAnswers);
    // The last key's search may still be waiting: the count of its matches goes first.
    await page.evaluate(searchLog, '');
    const longSearch = await page.evaluate(searchLog, NEEDLE);
    const longLines = (await session.invoke('get_batch_task_logs', {
      taskId: await session.invoke('get_latest_batch_task_id', { operationType: 'rename' }), limit: -1 })).length;

    const runMs = end - start;
    const blockedMs = longTasks.reduce((sum, task) => sum + task.duration, 0);
    const blockedShare = blockedMs / runMs;
    const slowestKey = Math.max(...runKeys);
    const idleKey = median(idleKeys);
    // The search's own time, past the pause it waits for after the last key, and never under one frame.
    const searchWork = (search) => Math.max(FRAME_MS, search.ms - LOG_SEARCH_DEBOUNCE_MS);
    console.log(`batch rename of ${files} files with the log open: ${(runMs / 1000).toFixed(1)} s, ${longTasks.length} long tasks `
      + `of ${blockedMs.toFixed(0)} ms (${(blockedShare * 100).toFixed(1)} %)`);
    const p95 = [...runKeys].sort((a, b) => a - b)[Math.floor(runKeys.length * 0.95)];
    console.log(`keys: ${runKeys.length} during the run, slowest ${slowestKey.toFixed(0)} ms, 95th percentile ${p95.toFixed(0)} ms, `
      + `median ${median(runKeys).toFixed(0)} ms; `
      + `${idleKeys.length} after it, median ${idleKey.toFixed(0)} ms`);
    console.log(`log search "${NEEDLE}": ${longSearch.ms.toFixed(0)} ms over ${longLines} lines (${longSearch.count}), `
      + `${shortSearch.ms.toFixed(0)} ms over ${shortLines} lines (${shortSearch.count}); the search waits ${LOG_SEARCH_DEBOUNCE_MS} ms for typing to pause`);
    reportFigure(`batch rename of ${files} files with the log open: long tasks of the run`, '<= 10 %',
      `${(blockedShare * 100).toFixed(1)} %`, blockedShare <= 0.1);
    reportRatio('batch rename with the log open: slowest key answer vs idle', slowestKey / idleKey, 4);
    reportRatio(`log search over ${longLines} lines vs over ${shortLines} lines`, searchWork(longSearch) / searchWork(shortSearch), 4);
  } finally {
    await session.close();
  }
}
