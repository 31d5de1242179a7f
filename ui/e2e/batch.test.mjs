// The batch page end to end: copy, move and rename in Chromium against the
// program in headless mode and the fake drive, followed through progress, a
// stop and the history drawer. A fast pacing table in the data folder keeps
// the run to seconds; the fake's drive tasks stay "running" for a few status
// queries so that a move of many chunks can be stopped while it runs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { addAccountByCookie } from './fakeDrive.mjs';
import { openBatchPage } from './batchPage.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const MOVED = Array.from({ length: 16 }, (_, i) => `f${String(i + 1).padStart(2, '0')}.bin`);
const PHOTOS = Array.from({ length: 6 }, (_, i) => `IMG_00${i + 1}.jpg`);
const LONG = Array.from({ length: 12 }, (_, i) => `g${String(i + 1).padStart(2, '0')}.bin`);
const SEED = {
  accounts: [{
    bduss: 'BDUSSA', stoken: 'STOKENA', uk: 1001, username: 'alice', bdstoken: 'BDSTOKENA',
    folders: ['/备份A', '/备份B', '/归档'],
    files: [
      { path: '/资料/项目/说明.txt', size: 10 },
      { path: '/资料/项目/代码/main.cpp', size: 20 },
      { path: '/资料/项目/代码/lib/util.h', size: 30 },
      ...MOVED.map((name) => ({ path: `/待移动/${name}`, size: 5 })),
      ...PHOTOS.map((name) => ({ path: `/照片/${name}` })), { path: '/照片/notes.txt' },
      ...LONG.map((name) => ({ path: `/长任务/${name}`, size: 7 })),
      { path: '/剧集/第1集.mp4', size: 8 }, { path: '/剧集/第2集.mp4', size: 8 },
      { path: '/稿件/草稿.txt', size: 4 }, { path: '/投稿/草稿.txt', size: 4 },
    ],
  }, {
    bduss: 'BDUSSB', stoken: 'STOKENB', uk: 1002, username: 'bob', bdstoken: 'BDSTOKENB',
    folders: ['/收件'], files: [{ path: '/bob的资料/清单.txt', size: 3 }],
  }],
};

let session;
let page;
let drive;
let tabBody, toast, notice, openDrawer, invoke, namesIn, newestTaskEnds, openTab, pick, closeDrawer, historyDetail;

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED, driveArgs: ['--task-running-queries', '4'] });
  ({ page, drive, tabBody, toast, notice, openDrawer, invoke, namesIn, newestTaskEnds, openTab, pick, closeDrawer,
    historyDetail } = session);
});

after(async () => {
  await session?.close();
});

const progressPanel = () => openDrawer('执行日志').getByTestId('batch-progress');

// The processed and total figures the progress panel shows.
async function progressFigures() {
  const text = await progressPanel().locator('.batch-progress-bar > span').textContent();
  const [processed, total] = text.split('/').map((part) => Number(part.trim()));
  return { processed, total };
}

test('a folder tree is copied into two targets and its progress reaches 100%', { skip: binaryOnly }, async () => {
  await openTab('批量复制');
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['资料'], ['项目']);
  await tabBody().locator('.batch-tags .ant-tag', { hasText: '项目' }).waitFor();
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['备份A', '备份B']);
  await tabBody().locator('.ant-tag', { hasText: '/备份A' }).waitFor();
  await tabBody().locator('.ant-tag', { hasText: '/备份B' }).waitFor();

  await tabBody().getByRole('button', { name: '开始复制' }).click();
  await toast('批量复制任务已启动').waitFor();
  await progressPanel().locator('.ant-progress-status-success').waitFor();
  assert.deepEqual(await progressFigures(), { processed: 2, total: 2 });
  await openDrawer('执行日志').getByText('[SUCCESS] 批量复制完成').waitFor();
  await tabBody().getByRole('button', { name: '开始复制' }).and(page.locator(':enabled')).waitFor();
  await notice('复制任务完成').getByText('成功 2，失败 0，跳过 0').waitFor();
  await closeDrawer('执行日志');

  for (const target of ['/备份A', '/备份B']) {
    assert.deepEqual(await namesIn(target), ['项目']);
    assert.deepEqual(await namesIn(`${target}/项目`), ['代码', '说明.txt']);
    assert.deepEqual(await namesIn(`${target}/项目/代码/lib`), ['util.h']);
  }
  assert.deepEqual(await namesIn('/资料/项目'), ['代码', '说明.txt']);
});

test('a long move is stopped half-way and ends cancelled', { skip: binaryOnly }, async () => {
  await openTab('批量移动');
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['待移动'], MOVED);
  await tabBody().locator('.batch-count b', { hasText: String(MOVED.length) }).waitFor();
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['归档']);
  await tabBody().getByText('/归档').waitFor();

  await tabBody().getByRole('button', { name: '开始移动' }).click();
  await toast('批量移动任务已启动').waitFor();
  // Stop once the first chunk has gone through.
  await progressPanel().waitFor();
  await page.waitForFunction(() => {
    const figures = document.querySelector('.ant-drawer-open [data-testid="batch-progress"] .batch-progress-bar > span');
    return figures && Number(figures.textContent.split('/')[0]) >= 1;
  });
  await closeDrawer('执行日志');
  await tabBody().getByRole('button', { name: '取消' }).click();
  await tabBody().getByRole('button', { name: '开始移动' }).and(page.locator(':enabled')).waitFor();
  await tabBody().getByRole('button', { name: '取消' }).waitFor({ state: 'detached' });

  const moved = await namesIn('/归档');
  const left = await namesIn('/待移动');
  assert.ok(moved.length >= 1 && moved.length < MOVED.length, `moved ${moved.length} of ${MOVED.length}`);
  assert.deepEqual([...moved, ...left].sort(), MOVED);
  assert.deepEqual(moved, MOVED.slice(0, moved.length), 'moved in the order chosen');
});

test('files are renamed by a regular expression', { skip: binaryOnly }, async () => {
  await openTab('批量重命名');
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择文件', [], ['照片']);
  await tabBody().getByRole('checkbox', { name: '递归处理子文件（从最深层开始）' }).check();
  await tabBody().getByRole('radio', { name: '仅文件' }).check();
  const rule = tabBody().locator('.rename-rule-row').first();
  await rule.locator('.ant-select').click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: '正则表达式' }).click();
  // A pattern that does not compile is named under its rule as it is typed,
  // and one that only the back end refuses gets its reason there on start.
  const problem = tabBody().locator('.rename-rule-problem');
  await rule.getByPlaceholder('输入正则表达式').fill('第(\\d+集');
  await problem.getByText('无效的正则表达式').waitFor();
  await tabBody().getByRole('button', { name: '开始重命名' }).click();
  await toast('规则1的正则表达式无效').waitFor();
  await rule.getByPlaceholder('输入正则表达式').fill('^(?=IMG)');
  await problem.waitFor({ state: 'detached' });
  await tabBody().getByRole('button', { name: '开始重命名' }).click();
  await problem.getByText(/^规则1的正则表达式无效: .+/).waitFor();
  await toast(/^启动任务失败: 规则1的正则表达式无效/).waitFor();
  assert.equal((await invoke('get_batch_history', { limit: 20 })).filter((row) => row.operation_type === 'rename').length, 0);

  await rule.getByPlaceholder('输入正则表达式').fill('^IMG_(\\d+)');
  await problem.waitFor({ state: 'detached' });
  await rule.getByPlaceholder('替换为').fill('photo-$1');

  await tabBody().getByRole('button', { name: '开始重命名' }).click();
  await toast('批量重命名任务已启动').waitFor();
  // Away from the page while it runs: coming back shows its stored lines once,
  // though the event stream also hands over the lines it kept meanwhile.
  // The log drawer opens once the page sees the task running: close it by its
  // button, which waits for it, where a key pressed before it opened does nothing.
  await closeDrawer('执行日志');
  await page.locator('[data-nav="file-management"]').click();
  await newestTaskEnds('rename', 'success');
  await page.locator('[data-nav="batch-operations"]').click();
  await openTab('批量重命名');
  const taskId = await invoke('get_latest_batch_task_id', { operationType: 'rename' });
  const stored = await invoke('get_batch_task_logs', { taskId });
  await tabBody().getByRole('button', { name: `执行日志 (${stored.length})` }).click();
  const log = openDrawer('执行日志');
  await log.getByText('[SUCCESS] 批量重命名完成').waitFor();
  assert.equal(await log.locator('.batch-log-line').count(), stored.length);
  await log.getByPlaceholder('搜索日志...').fill('PHOTO-');
  await log.getByText(`匹配 ${PHOTOS.length} / ${stored.length} 条`).waitFor();
  await log.getByText('[SUCCESS] /照片/IMG_001.jpg → photo-001.jpg').waitFor();
  await closeDrawer('执行日志');

  assert.deepEqual(await namesIn('/照片'), ['notes.txt', ...PHOTOS.map((name) => name.replace('IMG_', 'photo-'))]);
});

test('the history drawer of each tab holds its task with its log', { skip: binaryOnly }, async () => {
  await openTab('批量复制');
  let detail = await historyDetail('成功');
  await detail.getByText('目标目录', { exact: true }).waitFor();
  await detail.getByText('/备份A, /备份B').waitFor();
  await detail.getByText('/资料/项目 → /备份B').waitFor();
  await detail.getByText('批量复制完成').waitFor();
  await closeDrawer('执行详情');
  await closeDrawer('执行历史');

  await openTab('批量移动');
  detail = await historyDetail('已取消');
  await detail.getByText('错误信息:').waitFor();
  await detail.getByText(`/待移动/${MOVED[0]} → /归档`).waitFor();
  assert.equal(await detail.getByText('批量移动完成').count(), 0);
  await closeDrawer('执行详情');
  await closeDrawer('执行历史');

  await openTab('批量重命名');
  detail = await historyDetail('成功');
  await detail.getByText('规则数', { exact: true }).waitFor();
  await detail.getByText('/照片/IMG_002.jpg → photo-002.jpg').waitFor();
  await detail.getByText('批量重命名完成').waitFor();
  await closeDrawer('执行详情');
  await closeDrawer('执行历史');
});

test('after a rename the sources carry the new names, and a second run renames them again', { skip: binaryOnly }, async () => {
  await openTab('批量重命名');
  await clearPicked();
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择文件', ['剧集'], ['第1集.mp4', '第2集.mp4']);
  await tabBody().getByRole('checkbox', { name: '递归处理子文件（从最深层开始）' }).uncheck();
  await tabBody().getByRole('radio', { name: '全部' }).check();
  const rule = tabBody().locator('.rename-rule-row').first();
  await rule.locator('.ant-select').click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: '添加前缀' }).click();
  await rule.getByPlaceholder('输入前缀内容').fill('S01-');
  const tags = () => tabBody().locator('.batch-tags .ant-tag');

  for (const prefix of ['S01-', 'S01-S01-']) {
    const before = await invoke('get_latest_batch_task_id', { operationType: 'rename' });
    await tabBody().getByRole('button', { name: '开始重命名' }).click();
    await closeDrawer('执行日志');
    while (await invoke('get_latest_batch_task_id', { operationType: 'rename' }) === before) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await newestTaskEnds('rename', 'success');
    await tags().filter({ hasText: `${prefix}第1集.mp4` }).waitFor();
    assert.deepEqual(await tags().allTextContents(), [`${prefix}第1集.mp4`, `${prefix}第2集.mp4`]);
    assert.deepEqual(await namesIn('/剧集'), [`${prefix}第1集.mp4`, `${prefix}第2集.mp4`]);
  }
  const taskId = await invoke('get_latest_batch_task_id', { operationType: 'rename' });
  const lines = (await invoke('get_batch_task_logs', { taskId })).map((line) => line.message);
  assert.ok(lines.includes('收集完成，共 2 个文件/目录'), lines.join('\n'));
  assert.ok(lines.includes('/剧集/S01-第2集.mp4 → S01-S01-第2集.mp4'), lines.join('\n'));
});

// Removes every picked source and target of the visible tab.
async function clearPicked() {
  const closers = tabBody().locator('.batch-tags .ant-tag-close-icon');
  while (await closers.count() > 0) await closers.first().click();
}

const sidebar = (id) => page.locator(`[data-nav="${id}"]`);

// Starts the tab's task over the twelve files of 长任务 into `target`.
async function startLongTask(tab, start, target) {
  await openTab(tab);
  await clearPicked();
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['长任务'], LONG);
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], [target]);
  await tabBody().getByRole('button', { name: start }).click();
  await toast(`${tab}任务已启动`).waitFor();
}

// The open log keeps its end in view while lines come, and draws only the lines
// near the view: a line from the run's start is looked for from the log's top
// (scrolled there again after each batch of lines took the view back to the end).
async function logHolds(text) {
  const body = await openDrawer('执行日志').locator('.batch-log-body').elementHandle();
  await page.waitForFunction(([box, wanted]) => {
    box.scrollTop = 0;
    return [...box.querySelectorAll('.batch-log-line')].some((line) => line.textContent.includes(wanted));
  }, [body, text]);
}

test('a running copy is still there after leaving the page: its progress, its log and its stop', { skip: binaryOnly }, async () => {
  await startLongTask('批量复制', '开始复制', '归档');
  await page.waitForFunction(() => {
    const figures = document.querySelector('.ant-drawer-open [data-testid="batch-progress"] .batch-progress-bar > span');
    return figures && Number(figures.textContent.split('/')[0]) >= 1;
  });
  const before = await progressFigures();

  await sidebar('settings').click();
  await page.locator('[data-page="settings"]').waitFor();
  await sidebar('batch-operations').click();
  await openTab('批量复制');

  // Running as it was left: the start refused, the stop offered, the log and progress kept.
  await tabBody().getByRole('button', { name: '开始复制' }).and(page.locator(':disabled')).waitFor();
  await tabBody().locator('.batch-tags .ant-tag', { hasText: 'g01.bin' }).waitFor();
  const now = await progressFigures();
  assert.equal(now.total, LONG.length);
  assert.ok(now.processed >= before.processed, `progress ${now.processed} went back from ${before.processed}`);
  assert.ok(now.processed < LONG.length, 'still running when the page came back');
  await logHolds('[INFO] 开始批量复制');
  assert.equal((await invoke('list_batch_tasks', {})).length, 1, 'one task runs');

  // The drawer is open and the first click on 取消 stops the task.
  await tabBody().getByRole('button', { name: '取消' }).click();
  // A stop that lands while the drive runs a copy task says the drive goes on with it.
  await notice(/复制任务已取消|复制：已停止等待，任务仍在网盘中进行/).waitFor();
  await tabBody().getByRole('button', { name: '开始复制' }).and(page.locator(':enabled')).waitFor();
  await newestTaskEnds('copy', 'cancelled');
  await closeDrawer('执行日志');
});

test('coming back to the page shows the running move\'s tab, and every page shows that a task runs', { skip: binaryOnly }, async () => {
  await startLongTask('批量移动', '开始移动', '备份B');
  await closeDrawer('执行日志');

  await sidebar('settings').click();
  await page.locator('[data-page="settings"]').waitFor();
  const mark = sidebar('batch-operations').getByTestId('batch-running');
  await mark.hover();
  await page.locator('.ant-tooltip:not(.ant-tooltip-hidden)').getByText('任务运行中').waitFor();
  // A reload knows the task too, before the batch page is opened.
  await page.reload();
  await page.locator('[data-page="account-management"]').waitFor();
  await mark.waitFor();
  await sidebar('batch-operations').click();

  // No tab clicked: the move's tab is shown with its stop, the copy's start is hidden.
  await page.locator('[data-page="batch-operations"]').getByRole('tab', { name: '批量移动', selected: true }).waitFor();
  await tabBody().getByRole('button', { name: '开始移动' }).and(page.locator(':disabled')).waitFor();
  await tabBody().getByRole('button', { name: '取消' }).click();
  await notice(/移动任务已取消|移动：已停止等待，任务仍在网盘中进行/).waitFor();
  await newestTaskEnds('move', 'cancelled');
  await mark.waitFor({ state: 'detached' });
  if (await openDrawer('执行日志').count()) await closeDrawer('执行日志');
});

// How many status queries the fake's drive tasks started from now on answer "running".
async function taskRunningQueries(count) {
  const answer = await fetch(`${drive.origin}/__fake/task-running-queries`, { method: 'POST', body: JSON.stringify({ count }) });
  assert.equal(answer.status, 200);
}

async function pickNotesIntoBothBackups() {
  await clearPicked();
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['照片'], ['notes.txt']);
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['备份A', '备份B']);
  await tabBody().locator('.ant-tag', { hasText: '/备份B' }).waitFor();
}

test('a copy shows its bar and its totals while its first target is still on its way', { skip: binaryOnly }, async () => {
  await openTab('批量复制');
  await pickNotesIntoBothBackups();
  // The drive holds the first copy "running" until the run is stopped.
  await taskRunningQueries(1_000_000);
  try {
    await tabBody().getByRole('button', { name: '开始复制' }).click();
    await toast('批量复制任务已启动').waitFor();
    await page.waitForFunction(() => {
      const figures = document.querySelector('.ant-drawer-open [data-testid="batch-progress"] .batch-progress-bar > span');
      return figures?.textContent === '0 / 2';
    });
    const log = openDrawer('执行日志');
    await log.getByText('[INFO] 正在处理 1/1 批次 → 目标目录 1/2: /备份A').waitFor();
    assert.equal(await log.getByText('处理完成', { exact: false }).count(), 0, 'no target done yet');
    assert.equal(await progressPanel().locator('.ant-progress-status-active').count(), 1);
    await tabBody().getByRole('button', { name: '取消' }).click();
    await tabBody().getByRole('button', { name: '开始复制' }).and(page.locator(':enabled')).waitFor();
    await newestTaskEnds('copy', 'cancelled');
    await closeDrawer('执行日志');
  } finally {
    await taskRunningQueries(4);
  }
});

test('history rows say what each run did', { skip: binaryOnly }, async () => {
  await openTab('批量复制');
  // Copied once, then skipped as already there.
  for (let run = 0; run < 2; run++) {
    await tabBody().getByRole('button', { name: '开始复制' }).click();
    await toast('批量复制任务已启动').waitFor();
    await newestTaskEnds('copy', 'success');
    await tabBody().getByRole('button', { name: '开始复制' }).and(page.locator(':enabled')).waitFor();
    await closeDrawer('执行日志');
  }
  assert.deepEqual(await namesIn('/备份A'), ['notes.txt', '项目']);

  await tabBody().getByRole('button', { name: '历史' }).click();
  const cards = openDrawer('执行历史').locator('.batch-history-card');
  await cards.first().locator('.batch-history-counts').waitFor();
  const counts = async (n) => cards.nth(n).locator('.batch-history-counts').innerText();
  assert.equal(await counts(0), '成功 0，失败 0，跳过 2');
  assert.equal(await counts(1), '成功 2，失败 0，跳过 0');
  await cards.nth(2).locator('.ant-tag', { hasText: '已取消' }).waitFor();
  assert.equal(await counts(2), '成功 0，失败 0，跳过 0');
  await cards.first().click();
  await openDrawer('执行详情').locator('.batch-history-counts', { hasText: '成功 0，失败 0，跳过 2' }).waitFor();
  await closeDrawer('执行详情');
  await closeDrawer('执行历史');
});

test('a drive that stops answering is shown in the progress panel within seconds, and no more once it answers', { skip: binaryOnly, timeout: 60_000 }, async () => {
  await openTab('批量复制');
  await clearPicked();
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  // A file no earlier test renames or moves.
  await pick('选择源文件', ['资料', '项目'], ['说明.txt']);
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['备份B']);
  await tabBody().locator('.ant-tag', { hasText: '/备份B' }).waitFor();
  // The first status query of the copy's drive task is answered 12 s late.
  const scripted = await fetch(`${drive.origin}/__fake/script`, {
    method: 'POST', body: JSON.stringify({ path: '/share/taskquery', times: 1, delay_ms: 12_000, cookies_only: true }),
  });
  assert.equal(scripted.status, 200);
  await tabBody().getByRole('button', { name: '开始复制' }).click();
  await toast('批量复制任务已启动').waitFor();
  const stall = progressPanel().getByTestId('batch-stall');
  await stall.getByText('网盘无响应，正在等待…').waitFor({ timeout: 15_000 });
  await openDrawer('执行日志').getByText(/网盘无响应，正在等待…/).first().waitFor();
  await stall.waitFor({ state: 'detached', timeout: 15_000 });
  await newestTaskEnds('copy', 'success');
  assert.ok((await namesIn('/备份B')).includes('说明.txt'));
  await closeDrawer('执行日志');
});

// 生成副本 into a folder that already holds the name: once the answer is lost,
// nobody can tell whether the drive made the copy, so it is counted 未确认.
test('a copy whose answer is lost and that no check can settle shows its unconfirmed count', { skip: binaryOnly }, async () => {
  await openTab('批量复制');
  await clearPicked();
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['稿件'], ['草稿.txt']);
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['投稿']);
  await tabBody().locator('.ant-tag', { hasText: '/投稿' }).waitFor();
  const policy = tabBody().locator('.ant-select').filter({ hasText: '跳过' });
  await policy.click();
  await page.locator('.ant-select-item-option', { hasText: '生成副本' }).click();
  await tabBody().locator('.ant-select').filter({ hasText: '生成副本' }).waitFor();
  // The drive makes the copy, then drops the connection before its answer.
  const scripted = await fetch(`${drive.origin}/__fake/script`, {
    method: 'POST', body: JSON.stringify({ path: '/api/filemanager', times: 1, drop_after_acting: true }),
  });
  assert.equal(scripted.status, 200);
  await tabBody().getByRole('button', { name: '开始复制' }).click();
  await toast('批量复制任务已启动').waitFor();
  await newestTaskEnds('copy', 'failed');
  const figure = progressPanel().locator('.batch-figure').filter({ hasText: '未确认' });
  await figure.locator('.batch-figure-value', { hasText: '1' }).waitFor();
  await notice('复制任务结束，有未确认项').getByText('成功 0，失败 0，跳过 0，未确认 1').waitFor();
  await openDrawer('执行日志').getByText(/提交后未收到应答，无法确认网盘是否已完成: \/稿件\/草稿\.txt/).first().waitFor();
  await closeDrawer('执行日志');
  assert.equal((await namesIn('/投稿')).length, 2, 'the drive made one copy, and nothing was sent again');

  await tabBody().getByRole('button', { name: '历史' }).click();
  const cards = openDrawer('执行历史').locator('.batch-history-card');
  await cards.first().locator('.batch-history-counts', { hasText: '成功 0，失败 0，跳过 0，未确认 1' }).waitFor();
  await closeDrawer('执行历史');
  await tabBody().locator('.ant-select').filter({ hasText: '生成副本' }).click();
  await page.locator('.ant-select-item-option', { hasText: '跳过' }).click();
});

async function switchAccount(name) {
  const selector = page.getByTestId('account-selector');
  await selector.click();
  await page.getByRole('option').filter({ hasText: name }).click();
  await selector.getByText(name).waitFor();
}

test('switching the account clears the sources and targets picked in the other account', { skip: binaryOnly }, async () => {
  await sidebar('account-management').click();
  await addAccountByCookie(page, 'BDUSS=BDUSSB; STOKEN=STOKENB');
  await page.locator('[data-account-uk]').filter({ hasText: 'bob' }).getByText('已登录').waitFor();
  await page.getByTestId('account-selector').getByText('alice').waitFor();
  await sidebar('batch-operations').click();
  await openTab('批量复制');
  await clearPicked();
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['资料'], ['项目']);
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['备份A']);
  await tabBody().locator('.batch-count b', { hasText: '1' }).waitFor();

  await switchAccount('bob');
  await toast('已切换账户，已清空为原账户选择的文件和文件夹').waitFor();
  await tabBody().locator('.batch-count b', { hasText: '0' }).waitFor();
  await tabBody().getByText('尚未添加目标文件夹').waitFor();
  await openTab('批量移动');
  await tabBody().getByText('未选择').waitFor();

  // The picker lists bob's drive, and an empty folder says so in Chinese.
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  const modal = page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: '选择目标文件夹' }) });
  await modal.locator('.ant-table-row a', { hasText: '收件' }).click();
  await modal.locator('.ant-breadcrumb').getByText('收件').waitFor();
  await modal.locator('.ant-empty-description', { hasText: '暂无数据' }).waitFor();
  await modal.getByRole('button', { name: /^取\s?消$/ }).click();
  await modal.waitFor({ state: 'hidden' });
});

test('after the current account signs in again, its tasks go out with the new cookies and bdstoken', { skip: binaryOnly }, async () => {
  // The drive now knows bob only by new cookies and a new bdstoken; the old pair is expired.
  await drive.relogin('BDUSSB2:STOKENB2:1002:bob:BDSTOKENB2');
  await sidebar('account-management').click();
  await addAccountByCookie(page, 'BDUSS=BDUSSB2; STOKEN=STOKENB2');
  await toast('登录成功').waitFor();
  await page.locator('[data-account-uk]').filter({ hasText: 'bob' }).getByText('已登录').waitFor();

  await sidebar('batch-operations').click();
  await openTab('批量复制');
  await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
  await pick('选择源文件', ['bob的资料'], ['清单.txt']);
  await tabBody().getByRole('button', { name: '选择目标文件夹' }).click();
  await pick('选择目标文件夹', [], ['收件']);
  await tabBody().getByRole('button', { name: '开始复制' }).click();
  await toast('批量复制任务已启动').waitFor();
  await newestTaskEnds('copy', 'success');
  assert.deepEqual(await namesIn('/收件', ['BDUSSB2', 'STOKENB2']), ['清单.txt']);
});
