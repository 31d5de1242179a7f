// The auto-sync page end to end in Chromium, against the program in headless
// mode and the fake drive: share, friend and group tasks made through the
// pickers and the target dialog, the form's and the back end's refusals,
// ordering that survives a reload, duplicating, running before any sync
// executor is installed, stopping, bulk deletion, the history and
// dashboard over runs written through the sql plugin, a full-sync run
// followed in its live log, run again, and stopped while the drive stalls, and
// mirror mode that asks before it is turned on and marks its task's row.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { addAccountByCookie, startFakeDrive } from './fakeDrive.mjs';
import { syncSteps } from './syncForm.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const SEED = {
  accounts: [
    { bduss: 'BDUSSA', stoken: 'STOKENA', uk: 1001, username: 'alice', bdstoken: 'BDSTOKENA', folders: ['/同步', '/备份', '/接收文件夹'] },
    { bduss: 'BDUSSB', stoken: 'STOKENB', uk: 2002, username: '小明',
      files: [{ path: '/共享/剧集/第一季/e1.mp4' }, { path: '/共享/电影/动作/a.mp4' },
        // 240 files, then the folder 精选 (names sort by their bytes): it stands on the third page of 100.
        ...Array.from({ length: 240 }, (_, i) => ({ path: `/共享/合集/f${String(i).padStart(3, '0')}.mp4` })),
        { path: '/共享/合集/精选/x.mp4' }] },
    { bduss: 'BDUSSC', stoken: 'STOKENC', uk: 3003, username: '群友', files: [{ path: '/课程/数学/l1.mp4' }] },
  ],
  shares: [{ surl: '1shareabc', pwd: 'x1y2', owner_uk: 2002, paths: ['/共享/剧集'], title: '剧集' }],
  friends: [{ uk: 1001, friend_uk: 2002, remark: '同学' }],
  friend_messages: [{ msg_id: 'fm1', from_uk: 2002, to_uk: 1001, paths: ['/共享/电影'] },
    { msg_id: 'fm2', from_uk: 2002, to_uk: 1001, paths: ['/共享/合集'] }],
  groups: [{ uk: 1001, gid: 'g100', gnum: '100', name: '学习群', members: [3003] }],
  group_messages: [{ msg_id: 'gm1', from_uk: 3003, gid: 'g100', paths: ['/课程'] }],
};

let scratch;
let drive;
let target;
let browser;
let page;

before(async () => {
  if (binaryOnly) return;
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-sync-'));
  fs.writeFileSync(path.join(scratch, 'seed.json'), JSON.stringify(SEED));
  drive = await startFakeDrive(['--seed', path.join(scratch, 'seed.json')]);
  target = await startTarget({ env: { VEXTRAL_DRIVE_ORIGIN: drive.origin } });
  browser = await launchBrowser();
  // Avatars of the fake point elsewhere: nothing leaves this machine.
  await browser.context.route((url) => url.origin !== target.origin, (route) => route.abort());
  page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(target.startUrl);
  await page.locator('[data-page="account-management"]').getByRole('heading', { name: '百度网盘账户' }).waitFor();
  await addAccountByCookie(page, 'BDUSS=BDUSSA; STOKEN=STOKENA');
  await page.locator('[data-account-uk]').filter({ hasText: 'alice' }).getByText('已登录').waitFor();
  await page.locator('[data-nav="auto-sync"]').click();
  await syncPage().getByRole('tab', { name: '分享链接同步' }).waitFor();
});

after(async () => {
  await browser?.close();
  await target?.stop();
  drive?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const { syncPage, toast, modal, form, formRow, taskRow, invoke, tasksOf, openTab, newTask, chooseTarget, save, tick,
  pickSource } = syncSteps(() => page, 'alice');

// A test of the page against the built program.
const syncTest = (name, body) => test(name, { skip: binaryOnly }, body);

syncTest('a share task is made from a link; the form refuses the drive\'s root as target', async () => {
  await openTab('分享链接同步');
  await newTask('分享任务');
  const link = formRow('分享链接').locator('input');
  await link.fill('剧集更新 https://pan.baidu.com/s/1shareabc?pwd=x1y2');
  await link.blur();
  await formRow('链接信息').getByText('已授权').waitFor();
  await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
  await tick(modal('选择源目录'), ['剧集']);
  await formRow('同步目录').locator('.ant-tag', { hasText: '剧集' }).waitFor();

  await chooseTarget(null);
  await save();
  await formRow('保存目录').getByText('保存路径无效: /').waitFor();
  assert.deepEqual(await tasksOf('share'), []);

  await chooseTarget('同步');
  await save('任务已创建');
  await taskRow('分享任务').waitFor();
  const [task] = await tasksOf('share');
  assert.equal(task.target_path, '/同步');
  assert.deepEqual(JSON.parse(task.source_selected_dirs), ['/共享/剧集']);
  assert.deepEqual(JSON.parse(task.source_config), { share_url: '剧集更新 https://pan.baidu.com/s/1shareabc?pwd=x1y2',
    share_surl: '1shareabc', share_pwd: 'x1y2' });
  assert.equal(task.enabled, false);
});

syncTest('a friend task is refused for a cron day 0 and saved with a valid expression', async () => {
  await openTab('好友文件同步');
  await newTask('好友任务');
  await pickSource('好友信息', '选择好友', '小明');
  await formRow('好友信息').getByText('重新选择').waitFor();
  await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
  await tick(modal('选择好友目录'), ['电影']);
  await chooseTarget('备份');
  await formRow('调度').locator('.ant-select').click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: 'Cron 表达式' }).click();
  await form().getByPlaceholder('0 12 * * *').fill('0 9 * * 0');
  await save();
  await page.locator('.ant-message-notice').getByText(/^保存失败: Cron 表达式无效/).waitFor();
  await form().waitFor();
  assert.deepEqual(await tasksOf('friend'), []);

  await form().getByPlaceholder('0 12 * * *').fill('0 0 9 * * 2');
  await form().getByText('定时: 每周一 09:00').waitFor();
  await save('任务已创建');
  const [task] = await tasksOf('friend');
  const config = JSON.parse(task.source_config);
  assert.equal(typeof config.selected_directories[0].fs_id, 'string');
  delete config.selected_directories[0].fs_id;
  assert.deepEqual(config, { friend_uk: 2002, friend_name: '小明', friend_avatar: 'https://avatar.example/2002',
    selected_directories: [{ msg_id: 'fm1', path: '/共享/电影', server_filename: '电影', from_uk: 2002, to_uk: 1001 }] });
  await taskRow('好友任务').getByText('0 0 9 * * 2').hover();
  await page.locator('.ant-tooltip:visible').getByText('定时: 每周一 09:00').waitFor();
});

// What the cron field's line says, as the scheduler will run it (1 = Sunday).
const CRON_TEXTS = [
  ['0 0 8 ? * MON', '定时: 每周一 08:00'],
  ['0 0 9 ? * MON-FRI', '定时: 每周一至周五 09:00'],
  ['0 0 9 * * 1-5', '定时: 每周日至周四 09:00'],
  ['0 0 10 ? * sat,SUN', '定时: 每周六/周日 10:00'],
  ['0 0 8 1 JAN *', '定时: 每年1月1日 08:00'],
  ['0 30 7 ? DEC Friday', '定时: 12月每周五 07:30'],
  ['0 0 8 ? * FRI-MON', '表达式无效'],
];

syncTest('the cron field reads day and month names in Chinese and tells how days are counted', async () => {
  await openTab('分享链接同步');
  await newTask('定时说明');
  await formRow('调度').locator('.ant-select').click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: 'Cron 表达式' }).click();
  const field = formRow('Cron');
  await field.getByText('周几：1=周日 … 7=周六，或 MON–SUN').waitFor();
  for (const [expression, text] of CRON_TEXTS) {
    await field.getByPlaceholder('0 12 * * *').fill(expression);
    await field.getByText(text, { exact: true }).waitFor();
  }
  await form().getByRole('button', { name: /取\s?消/ }).click();
  await form().waitFor({ state: 'hidden' });
});

syncTest('the friend folder dialog reaches a sub-folder on the third page of its folder', async () => {
  await openTab('好友文件同步');
  await newTask('好友合集');
  await pickSource('好友信息', '选择好友', '小明');
  await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
  const dialog = modal('选择好友目录');
  await dialog.locator('.ant-table-row a', { hasText: '合集' }).click();
  await tick(dialog, ['精选']);
  await formRow('同步目录').locator('.ant-tag', { hasText: '精选' }).waitFor();
  await form().getByRole('button', { name: /取\s?消/ }).click();
  await form().waitFor({ state: 'hidden' });
});

syncTest('a group task is made from a group library', async () => {
  await openTab('群组文件同步');
  await newTask('群组任务');
  await pickSource('群组', '选择群组', '学习群');
  await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
  await tick(modal('选择群组目录'), ['课程']);
  await chooseTarget('同步');
  await save('任务已创建');
  const [task] = await tasksOf('group');
  assert.deepEqual(JSON.parse(task.source_selected_dirs), ['/课程']);
  assert.equal(JSON.parse(task.source_config).selected_directories[0].from_uk, 3003);
});

syncTest('the rule dialog of a rename with a regex replacement fits a 1280×800 window, its buttons in view', async () => {
  await openTab('好友文件同步');
  await newTask('规则任务');
  await formRow('同步规则').getByRole('button', { name: '添加规则' }).click();
  const dialog = modal('添加规则');
  await dialog.getByText('重命名', { exact: true }).click();
  await dialog.getByText('正则', { exact: true }).click();
  await dialog.getByPlaceholder('输入匹配模式').fill('^(\\d+)');
  await dialog.locator('.ant-form-item').filter({ hasText: '重命名动作' }).locator('.ant-select').click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option').filter({ hasText: '替换' }).first().click();
  await dialog.getByText('正则替换提示').waitFor();
  await dialog.getByPlaceholder('替换后的内容').fill('第$1集');

  const viewport = page.viewportSize();
  const within = async (locator, what) => {
    const box = await locator.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= viewport.height, `${what} at ${box.y}..${box.y + box.height}`);
  };
  const ok = dialog.locator('.ant-modal-footer').getByRole('button', { name: /^确\s?定$/ });
  await within(dialog.locator('.ant-modal-title'), 'the title');
  await within(ok, '确定');
  await within(dialog.locator('.ant-modal-footer').getByRole('button', { name: /^取\s?消$/ }), '取消');
  // The body scrolls to the last field without the buttons moving.
  const enabled = dialog.locator('.ant-form-item').filter({ hasText: '启用规则' }).locator('.ant-switch');
  await enabled.scrollIntoViewIfNeeded();
  await within(enabled, '启用规则');
  await within(ok, '确定 after the scroll');
  await ok.click();
  await dialog.waitFor({ state: 'hidden' });
  await formRow('同步规则').getByText('^(\\d+)').first().waitFor();
  await form().locator('.ant-modal-footer').getByRole('button', { name: /^取\s?消$/ }).click();
  await form().waitFor({ state: 'hidden' });
});

syncTest('a duplicate is dragged to the top, and the order survives a reload', async () => {
  await openTab('分享链接同步');
  await taskRow('分享任务').getByRole('button', { name: '更多' }).click();
  await page.locator('.ant-dropdown:visible').getByText('复制任务').click();
  await toast('任务已复制').waitFor();
  const copy = taskRow('分享任务 - 副本');
  await copy.waitFor();

  const handle = copy.locator('.sync-drag-handle');
  const from = await handle.boundingBox();
  const onto = await taskRow('分享任务').boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  for (let step = 1; step <= 8; step++) {
    await page.mouse.move(from.x + from.width / 2, from.y + (onto.y + onto.height / 2 - from.y) * (step / 8));
  }
  await page.mouse.up();
  const names = async () => (await tasksOf('share')).map((task) => task.name);
  for (let tries = 0; tries < 50 && (await names())[0] !== '分享任务 - 副本'; tries++) await page.waitForTimeout(100);
  assert.deepEqual(await names(), ['分享任务 - 副本', '分享任务']);

  await page.reload();
  await page.locator('[data-nav="auto-sync"]').click();
  await taskRow('分享任务').waitFor();
  const shown = await syncPage().locator('.sync-task-table .ant-table-row > .ant-table-cell:nth-child(4)').allInnerTexts();
  assert.deepEqual(shown.map((text) => text.trim()), ['分享任务 - 副本', '分享任务']);
});

syncTest('a started share task saves the link into its target, then stop and bulk delete', async () => {
  const row = taskRow('分享任务');
  await row.getByRole('button', { name: '启动调度' }).click();
  await toast('任务已启动').waitFor();
  let task;
  for (let tries = 0; tries < 100; tries++) {
    [, task] = await tasksOf('share');
    if (task.status === 'idle' && task.last_execution_status) break;
    await page.waitForTimeout(100);
  }
  assert.equal(task.status, 'idle');
  assert.equal(task.enabled, true);
  assert.equal(task.last_execution_status, 'success', task.last_error_message);
  assert.equal(task.total_files_synced, 1);
  await row.getByText('空闲').waitFor();

  await row.getByRole('button', { name: '暂停调度' }).click();
  await toast('任务已停止').waitFor();
  await row.getByText('已停止').waitFor();

  await syncPage().locator('.ant-table-thead .ant-checkbox').click();
  await syncPage().getByText('已选 2 项').waitFor();
  await syncPage().getByRole('button', { name: '批量删除' }).click();
  await page.locator('.ant-popover:visible').getByRole('button', { name: /确\s?认/ }).click();
  await toast('批量删除完成: 成功 2, 失败 0').waitFor();
  await syncPage().getByText('暂无同步任务').waitFor();
  assert.deepEqual(await tasksOf('share'), []);
});

syncTest('the history and the dashboard show runs and file records from the database', async () => {
  const [friendTask] = await tasksOf('friend');
  const now = Math.floor(Date.now() / 1000);
  await page.evaluate(async ([taskId, now]) => {
    const call = async (name, args) => {
      const answer = await fetch(`/ipc/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(args) });
      if (!answer.ok) throw new Error(`${name}: ${await answer.text()}`);
      return answer.json();
    };
    const db = await call('plugin:sql|load', { db: `sqlite:${await call('get_db_path', {})}` });
    const execute = (query, values) => call('plugin:sql|execute', { db, query, values });
    await execute('INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, finished_at, status, files_new, ' +
      'files_skipped, files_deleted, files_failed, files_renamed, error_message, duration_ms, api_calls_count, retry_count, ' +
      'transfer_ms) VALUES ($1, $2, \'friend\', $3, $4, $5, $6, 1, 0, $7, 0, $8, $9, 7, 1, 4000)',
    ['run-ok', taskId, now - 600, now - 570, 'success', 10, 0, null, 30_000]);
    await execute('INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, finished_at, status, files_new, ' +
      'files_skipped, files_deleted, files_failed, files_renamed, error_message, duration_ms) ' +
      'VALUES ($1, $2, \'friend\', $3, $4, \'failed\', 0, 0, 0, 2, 0, $5, 5000)', ['run-bad', taskId, now - 300, now - 295, '网络错误']);
    await execute('UPDATE baidu_sync_tasks SET total_runs = 2, total_files_synced = 10 WHERE id = $1', [taskId]);
    for (const [name, status] of [['a.mp4', 'success'], ['b.mp4', 'failed']]) {
      await execute('INSERT INTO baidu_sync_file_records (execution_id, task_id, sync_type, filename, file_size, target_path, ' +
        'status, error_message, synced_at, is_directory, operation_type, operation_time, netdisk_path) ' +
        'VALUES (\'run-ok\', $1, \'friend\', $2, 2097152, $3, $4, $5, $6, 0, \'transfer\', $6, $3)',
      [taskId, name, `/备份/电影/${name}`, status, status === 'failed' ? '空间不足' : null, now - 580]);
    }
  }, [friendTask.id, now]);

  await openTab('好友文件同步');
  await taskRow('好友任务').getByRole('button', { name: '更多' }).click();
  await page.locator('.ant-dropdown:visible').getByText('历史记录').click();
  const history = modal('执行历史 - 好友任务');
  await history.locator('.ant-table-row').nth(1).waitFor();
  await history.locator('.ant-table-row').nth(1).getByText('成功').waitFor();
  await history.locator('.ant-table-row').nth(1).getByRole('button', { name: /详\s?情/ }).click();
  await history.getByText('2.5f/s').waitFor();
  await history.getByText('空间不足').waitFor();
  await history.getByPlaceholder('按路径过滤...').fill('b.mp4');
  await history.getByText('a.mp4', { exact: true }).waitFor({ state: 'detached' });
  await history.getByText('2 MB').waitFor();
  await history.locator('.ant-modal-close').click();
  await history.waitFor({ state: 'hidden' });

  await openTab('仪表盘');
  const dashboard = syncPage().locator('.sync-dashboard');
  // The dashboard's chunk carries the chart library: on a loaded machine it takes longer than a click.
  await dashboard.waitFor({ timeout: 60_000 });
  await dashboard.locator('.sync-card', { hasText: '总任务数' }).getByText('2', { exact: true }).waitFor();
  await dashboard.locator('.sync-card', { hasText: '总运行次数' }).getByText('2', { exact: true }).waitFor();
  await dashboard.locator('.sync-card', { hasText: '成功率' }).getByText('50.0%').waitFor();
  await dashboard.locator('.sync-card', { hasText: '平均耗时' }).getByText('17.5秒').waitFor();
  await dashboard.locator('.sync-recent .ant-table-row').nth(1).waitFor();
  await dashboard.locator('.sync-recent').getByText('失败').first().waitFor();
  await dashboard.locator('.sync-chart canvas').first().waitFor();
  await page.screenshot({ path: path.join(os.tmpdir(), 'vextral-sync-dashboard.png') });
});

// Scripts the fake drive's next answers (see POST /__fake/script).
async function scriptDrive(answer) {
  const reply = await fetch(`${drive.origin}/__fake/script`, { method: 'POST', body: JSON.stringify(answer) });
  assert.equal(reply.status, 200, await reply.text());
}

// The task once its run has ended with `status`, after `runsBefore` runs.
async function runEnded(id, runsBefore, status) {
  let task;
  for (let tries = 0; tries < 200; tries++) {
    task = await invoke('get_baidu_sync_task', { id });
    const runs = await invoke('list_baidu_sync_execution_logs', { taskId: id });
    if (runs.length > runsBefore && runs[0].status !== 'running' && task.status !== 'running') {
      assert.equal(runs[0].status, status, runs[0].error_message);
      return task;
    }
    await page.waitForTimeout(100);
  }
  assert.fail(`run ${runsBefore + 1} did not end: ${JSON.stringify(task)}`);
}

syncTest('a full-sync run is followed live, finds nothing new the second time, and ends cancelled when stopped', async () => {
  const id = await invoke('create_baidu_sync_task', { input: {
    name: '镜像任务', sync_type: 'share', source_selected_dirs: ['/共享/剧集'], target_path: '/镜像', account_uk: 1001,
    source_config: JSON.stringify({ share_url: 'https://pan.baidu.com/s/1shareabc?pwd=x1y2', share_surl: '1shareabc',
      share_pwd: 'x1y2' }),
    schedule_type: 'interval', interval_seconds: 86_400, full_sync: true } });
  await page.reload();
  await page.locator('[data-nav="auto-sync"]').click();
  await openTab('分享链接同步');
  const row = taskRow('镜像任务');
  await row.getByRole('button', { name: '更多' }).click();
  await page.locator('.ant-dropdown:visible').getByText('执行日志').click();
  const live = syncPage().locator('.sync-log-viewer');
  await live.waitFor();

  await row.getByRole('button', { name: '启动调度' }).click();
  await live.getByText(/任务完成：新增 1 个，跳过 0 个，失败 0 个，删除 0 个/).waitFor();
  let task = await runEnded(id, 0, 'success');
  assert.equal(task.total_runs, 1);

  await row.getByRole('button', { name: '暂停调度' }).click();
  await row.getByText('已停止').waitFor();
  await row.getByRole('button', { name: '启动调度' }).click();
  await live.getByText(/任务完成：新增 0 个，跳过 1 个，失败 0 个，删除 0 个/).waitFor();
  task = await runEnded(id, 1, 'success');
  assert.equal(task.total_runs, 2);
  assert.equal(task.total_files_synced, 1);

  // The source listing after the share's identity stalls; the stop ends the run there.
  await row.getByRole('button', { name: '暂停调度' }).click();
  await row.getByText('已停止').waitFor();
  await scriptDrive({ path: '/share/list', skip: 1, times: 1, stall: true });
  await row.getByRole('button', { name: '启动调度' }).click();
  // Run 3 has its row and has reached the stalled listing (its start cleared the earlier lines).
  const stalled = async () => (await invoke('list_baidu_sync_execution_logs', { taskId: id })).length === 3 &&
    (await invoke('get_baidu_sync_task_logs', { taskId: id })).some((line) => line.message === '正在获取源目录: /共享/剧集');
  for (let tries = 0; tries < 100 && !(await stalled()); tries++) await page.waitForTimeout(100);
  assert.ok(await stalled(), await live.innerText());
  // Within seconds, long before the request's own time limit, the log says the drive is silent.
  const stallSeen = Date.now();
  await live.getByText(/网盘无响应，正在等待…/).waitFor({ timeout: 15_000 });
  assert.ok(Date.now() - stallSeen < 13_000);
  await row.getByRole('button', { name: '暂停调度' }).click();
  await live.getByText(/\[警告\] 任务已取消$/).waitFor();
  task = await runEnded(id, 2, 'cancelled');
  assert.equal(task.last_execution_status, 'cancelled');
  assert.equal(task.status, 'stopped');

  await row.getByRole('button', { name: '更多' }).click();
  await page.locator('.ant-dropdown:visible').getByText('历史记录').click();
  const history = modal('执行历史 - 镜像任务');
  const runs = history.locator('.ant-table-row');
  await runs.nth(2).waitFor();
  await runs.nth(0).getByText('已取消').waitFor();
  await runs.nth(2).getByText('成功').waitFor();
  // Runs started within one second tie on their start time: find the first
  // (the one that saved the file) by what it did, then its row by its id.
  const runRows = await invoke('list_baidu_sync_execution_logs', { taskId: id, limit: 3 });
  const first = runRows.find((run) => run.files_new === 1);
  assert.ok(first, JSON.stringify(runRows.map((run) => run.files_new)));
  await history.locator(`.ant-table-row[data-row-key="${first.id}"]`).getByRole('button', { name: /详\s?情/ }).click();
  await history.getByText('/镜像/剧集/第一季/e1.mp4').first().waitFor();
  await history.locator('.ant-modal-close').click();
  await history.waitFor({ state: 'hidden' });
  const records = await invoke('list_baidu_sync_file_records', { executionId: first.id });
  assert.deepEqual(records.map((record) => [record.filename, record.status]), [['e1.mp4', 'success']]);
});

syncTest('turning mirror mode on asks first, a target over another task is refused, and the row shows the mark', async () => {
  const confirm = () => page.locator('.ant-modal-confirm').filter({ hasText: '开启镜像同步？' });
  const mirrorSwitch = (dialog) => dialog.locator('.ant-form-item').filter({ hasText: '镜像同步' }).locator('.ant-switch');
  const mark = (row) => row.getByRole('img', { name: '镜像同步' });
  await openTab('分享链接同步');
  await newTask('镜像确认');
  const link = formRow('分享链接').locator('input');
  await link.fill('https://pan.baidu.com/s/1shareabc?pwd=x1y2');
  await link.blur();
  await formRow('链接信息').getByText('已授权').waitFor();
  await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
  await tick(modal('选择源目录'), ['剧集']);
  await chooseTarget('备份');

  // Declined, the switch stays off; accepted, it is on.
  await mirrorSwitch(form()).click();
  await confirm().getByText('目标目录中来源没有的文件和文件夹会被删除，包括你自己放入的').waitFor();
  await confirm().getByRole('button', { name: /取\s?消/ }).click();
  await confirm().waitFor({ state: 'hidden' });
  assert.equal(await mirrorSwitch(form()).getAttribute('aria-checked'), 'false');
  await mirrorSwitch(form()).click();
  await confirm().getByRole('button', { name: /开\s?启/ }).click();
  await confirm().waitFor({ state: 'hidden' });
  assert.equal(await mirrorSwitch(form()).getAttribute('aria-checked'), 'true');

  // /备份 is the friend task's target on the same account: a mirror there would delete its files.
  await save();
  await toast('保存失败: 目标目录与同步任务「好友任务」的目标目录重叠，镜像同步会删除对方的文件').waitFor();
  // The dialog opens in the chosen /备份: back to the root, then /接收文件夹.
  await formRow('保存目录').getByRole('button', { name: /选\s?择/ }).click();
  const targets = modal('选择目标文件夹');
  await targets.locator('.ant-breadcrumb').getByText('全部文件').click();
  const receiving = targets.locator('.ant-table-row').filter({ has: page.getByText('接收文件夹', { exact: true }) });
  await receiving.locator('.ant-radio').click();
  await receiving.locator('.ant-radio-checked').waitFor();
  await targets.locator('.ant-modal-footer button.ant-btn-primary').click();
  await targets.waitFor({ state: 'hidden' });
  await save('任务已创建');
  const row = taskRow('镜像确认');
  await mark(row).waitFor();
  assert.equal((await tasksOf('share')).find((task) => task.name === '镜像确认').full_sync, true);
  // The mark and the target's tag keep to their column, clear of the status beside them.
  for (const size of [{ width: 1280, height: 800 }, { width: 1024, height: 700 }]) {
    await page.setViewportSize(size);
    const status = await row.locator('.sync-status').boundingBox();
    for (const [name, part] of [['mark', mark(row)], ['tag', row.locator('.sync-target-cell .ant-tag')]]) {
      const box = await part.boundingBox();
      assert.ok(box.x + box.width <= status.x, `${size.width}: the ${name} ends at ${box.x + box.width}, the status starts at ${status.x}`);
    }
  }
  await page.setViewportSize({ width: 1280, height: 800 });

  // Editing: off needs no answer; on again asks again.
  const edit = modal('编辑同步任务');
  const editTask = async () => {
    await row.getByRole('button', { name: '更多' }).click();
    await page.locator('.ant-dropdown:visible').getByText('编辑').click();
    await edit.waitFor();
  };
  await editTask();
  assert.equal(await mirrorSwitch(edit).getAttribute('aria-checked'), 'true');
  await mirrorSwitch(edit).click();
  assert.equal(await mirrorSwitch(edit).getAttribute('aria-checked'), 'false');
  assert.equal(await confirm().count(), 0);
  await edit.locator('.ant-modal-footer button.ant-btn-primary').click();
  await toast('任务已更新').waitFor();
  await mark(row).waitFor({ state: 'detached' });

  await editTask();
  await mirrorSwitch(edit).click();
  await confirm().getByRole('button', { name: /开\s?启/ }).click();
  await edit.locator('.ant-modal-footer button.ant-btn-primary').click();
  await edit.waitFor({ state: 'hidden' });
  await mark(row).waitFor();
  assert.equal((await tasksOf('share')).find((task) => task.name === '镜像确认').full_sync, true);
  await openTab('好友文件同步');
  await taskRow('好友任务').waitFor();
  assert.equal(await mark(taskRow('好友任务')).count(), 0);
});
