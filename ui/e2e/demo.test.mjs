// The demo's sample data, tried as a new user would: in Chromium against the
// program and the fake drive seeded with script/demo/seed.json, a link that
// 批量分享 made is taken by 批量转存, a wrong extraction code is named as such
// on the transfer tab and in the sync form, and a share, a friend and a group
// task each run to success.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBatchPage } from './batchPage.mjs';
import { syncSteps } from './syncForm.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';
const here = path.dirname(fileURLToPath(import.meta.url));
const SEED = JSON.parse(fs.readFileSync(path.join(here, '..', '..', 'script', 'demo', 'seed.json'), 'utf8'));
const WRONG_CODE = 'https://pan.baidu.com/s/1demoJuji?pwd=zzzz';

let session;
let page;
let tabBody, toast, openDrawer, openTab, pick, closeDrawer, namesIn;
const sync = syncSteps(() => page, '演示主号');

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED });
  ({ page, tabBody, toast, openDrawer, openTab, pick, closeDrawer, namesIn } = session);
  // The fake's avatars point elsewhere: nothing leaves this machine.
  await page.context().route((url) => url.hostname !== '127.0.0.1', (route) => route.abort());
});

after(async () => {
  await session?.close();
});

test('links that 批量分享 made are parsed by 批量转存, and a wrong code fails as 提取码错误', { skip: binaryOnly }, async () => {
  await openTab('批量分享');
  await tabBody().getByRole('button', { name: '选择目录' }).click();
  await pick('选择目标目录', [], ['资料']);
  await tabBody().getByRole('button', { name: '开始分享' }).click();
  await openDrawer('执行日志').getByText('[SUCCESS] 批量分享完成: 成功 3, 失败 0').waitFor();
  await closeDrawer('执行日志');
  await page.evaluate(() => {
    window.copied = [];
    navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
  });
  await tabBody().getByRole('button', { name: '复制全部链接' }).click();
  const [copied] = await page.evaluate(() => window.copied);

  await openTab('批量转存');
  await tabBody().locator('textarea').first().fill(copied);
  await tabBody().getByRole('button', { name: '解析链接' }).click();
  await toast('已解析 3 个分享链接').waitFor();

  await tabBody().locator('textarea').first().fill(WRONG_CODE);
  await tabBody().getByRole('button', { name: '解析链接' }).click();
  await toast('已解析 1 个分享链接').waitFor();
  await tabBody().getByRole('checkbox', { name: '演示主号' }).check();
  await tabBody().getByRole('button', { name: '开始转存' }).click();
  const log = openDrawer('执行日志');
  await log.getByText(/提取码错误/).first().waitFor();
  assert.equal(await log.getByText(/无法获取分享 sekey/).count(), 0);
  await closeDrawer('执行日志');
});

// Starts the task's schedule from its row and waits for its first run to end.
async function runsToSuccess(tab, name) {
  await sync.openTab(tab);
  await sync.taskRow(name).getByRole('button', { name: '启动调度' }).click();
  let task;
  for (let tries = 0; tries < 200; tries++) {
    task = (await sync.invoke('list_baidu_sync_tasks', { syncType: null })).find((t) => t.name === name);
    if (task.last_execution_status && task.status !== 'running') break;
    await page.waitForTimeout(100);
  }
  assert.equal(task.last_execution_status, 'success', `${name}: ${task.last_error_message}`);
  assert.ok(task.total_files_synced > 0, name);
}

test('the demo\'s share, friend and group tasks are made in the form and run to success', { skip: binaryOnly }, async () => {
  const { openTab: openSyncTab, newTask, formRow, modal, tick, chooseTarget, save, pickSource } = sync;
  await page.locator('[data-nav="auto-sync"]').click();

  await openSyncTab('分享链接同步');
  await newTask('演示分享');
  const link = formRow('分享链接').locator('input');
  await link.fill(WRONG_CODE);
  await link.blur();
  await formRow('分享链接').getByText('获取分享 sekey 失败: 提取码错误').waitFor();
  assert.equal(await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).isDisabled(), true);
  await link.fill('https://pan.baidu.com/s/1demoJuji?pwd=x1y2');
  await link.blur();
  await formRow('链接信息').getByText('已授权').waitFor();
  await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
  await tick(modal('选择源目录'), ['剧集']);
  await chooseTarget('同步');
  await save('任务已创建');

  for (const [tab, name, row, picker, source, folders, folder] of [
    ['好友文件同步', '演示好友', '好友信息', '选择好友', '小明', '选择好友目录', '电影'],
    ['群组文件同步', '演示群组', '群组', '选择群组', '学习群', '选择群组目录', '课程'],
  ]) {
    await openSyncTab(tab);
    await newTask(name);
    await pickSource(row, picker, source);
    await formRow('同步目录').getByRole('button', { name: /选\s?择/ }).click();
    await tick(modal(folders), [folder]);
    await chooseTarget('同步');
    await save('任务已创建');
  }

  await runsToSuccess('分享链接同步', '演示分享');
  await runsToSuccess('好友文件同步', '演示好友');
  await runsToSuccess('群组文件同步', '演示群组');
  assert.deepEqual(await namesIn('/同步'), ['剧集', '电影', '课程']);
});

test('the sync table shows every column in a 1280×800 window', { skip: binaryOnly }, async () => {
  await sync.openTab('分享链接同步');
  await sync.taskRow('演示分享').waitFor();
  const shown = await sync.syncPage().locator('.ant-table').first().evaluate((table) => {
    const content = table.querySelector('.ant-table-content') ?? table.querySelector('.ant-table-body')
      ?? table.querySelector('.ant-table-tbody-virtual-holder');
    const box = (node) => node.getBoundingClientRect();
    const heads = [...table.querySelectorAll('thead th')].map((th) => ({ text: th.textContent.trim(), ...box(th).toJSON() }));
    return { scrollWidth: content.scrollWidth, clientWidth: content.clientWidth, right: box(content).right, heads };
  });
  assert.ok(shown.scrollWidth <= shown.clientWidth, `table ${shown.scrollWidth} px in ${shown.clientWidth} px`);
  const head = (text) => shown.heads.find((h) => h.text === text);
  const actions = head('操作');
  assert.ok(actions.right <= shown.right + 1, JSON.stringify(actions));
  for (const text of ['任务名称', '同步目录', '状态', '下次执行', '调度', '运行', '文件']) {
    assert.ok(head(text).right <= actions.left + 1, `${text} under 操作: ${JSON.stringify(head(text))}`);
  }
});
