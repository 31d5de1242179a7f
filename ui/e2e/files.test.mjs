// The files page end to end, in Chromium against the program in headless mode
// and the fake drive: a folder created and renamed, two files copied into it
// through the tree, one moved and one deleted, each drive task followed through
// its progress, and a folder of 150 entries read to its end with 加载更多. The
// fake's tasks answer "running" three times for the rename, then end at the
// first query, which keeps the run short.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDriveSession } from './driveSession.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const MANY = Array.from({ length: 150 }, (_, i) => `条目${String(i + 1).padStart(3, '0')}.txt`);
const SEED = {
  accounts: [{
    bduss: 'BDUSSF', stoken: 'STOKENF', uk: 3001, username: 'carol', bdstoken: 'BDSTOKENF',
    files: [
      { path: '/工作/报告.docx', size: 2048 },
      { path: '/工作/数据.xlsx', size: 1536 },
      ...MANY.map((name) => ({ path: `/大文件夹/${name}` })),
    ],
  }],
};

let session;
let drive;
let page;
let call;

before(async () => {
  if (binaryOnly) return;
  session = await startDriveSession({ seed: SEED, driveArgs: ['--task-running-queries', '3'] });
  ({ drive, page, call } = session);
  await page.locator('[data-nav="file-management"]').click();
  await rowOf('工作').waitFor();
});

after(async () => {
  await session?.stop();
});

const filesPage = () => page.locator('[data-page="file-management"]');
const listing = () => filesPage().locator('.file-list');
const rowOf = (name) => listing().locator('.ant-table-row').filter({ has: page.getByText(name, { exact: true }) });
const dialog = (title) => page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: title }) });
const toast = (text) => page.locator('.ant-message-notice').getByText(text, { exact: true }).first();

const namesIn = async (dir) =>
  (await call('list_files', { bduss: 'BDUSSF', stoken: 'STOKENF', dir })).list.map((entry) => entry.server_filename).sort();

async function openFolder(name) {
  await rowOf(name).locator('.file-name', { hasText: name }).click();
  await listing().locator('.ant-breadcrumb').getByText(name, { exact: true }).waitFor();
}

async function rowMenu(name, item) {
  await rowOf(name).hover();
  await rowOf(name).locator('.file-row-more').click();
  await page.locator('.ant-dropdown:not(.ant-dropdown-hidden) .ant-dropdown-menu-item', { hasText: item }).click();
}

// Confirms a task dialog and follows it: the progress bar shows, then the dialog goes with its success message.
async function followTask(title, okName, success) {
  const modal = dialog(title);
  await modal.getByRole('button', { name: okName }).click();
  await modal.locator('.ant-progress').waitFor();
  await toast(success).waitFor();
  await modal.waitFor({ state: 'hidden' });
}

test('a folder is made and renamed, files are copied into it through the tree, one moved and one deleted', { skip: binaryOnly, timeout: 90_000 }, async () => {
  await filesPage().getByRole('button', { name: '新建文件夹' }).click();
  await dialog('新建文件夹').getByPlaceholder('请输入文件夹名称').fill('归档');
  await dialog('新建文件夹').getByRole('button', { name: '创建' }).click();
  await toast('创建文件夹成功').waitFor();
  await rowOf('归档').waitFor();

  await rowMenu('归档', '重命名');
  await dialog('重命名').getByPlaceholder('请输入新名称').fill('归档2024');
  await followTask('重命名', '确定', '重命名成功');
  await rowOf('归档2024').waitFor();
  const quick = await fetch(`${drive.origin}/__fake/task-running-queries`, { method: 'POST', body: '{"count":0}' });
  assert.equal(quick.status, 200);

  await openFolder('工作');
  for (const name of ['报告.docx', '数据.xlsx']) await rowOf(name).locator('.ant-checkbox').click();
  await filesPage().getByRole('button', { name: '复制 (2)' }).click();
  const copy = dialog('复制文件 (已选中 2 项)');
  await copy.locator('.ant-tree').getByText('归档2024', { exact: true }).click();
  await copy.getByText('目标目录: /归档2024').waitFor();
  await followTask('复制文件 (已选中 2 项)', '确定', '复制成功');
  assert.deepEqual(await namesIn('/归档2024'), ['报告.docx', '数据.xlsx']);

  // No target chosen: into the root.
  await rowMenu('数据.xlsx', '移动');
  await dialog('移动文件 (已选中 1 项)').getByText('目标目录: /').waitFor();
  await followTask('移动文件 (已选中 1 项)', '确定', '移动成功');
  await rowOf('数据.xlsx').waitFor({ state: 'detached' });
  assert.deepEqual(await namesIn('/工作'), ['报告.docx']);

  await filesPage().getByRole('button', { name: '返回上一级' }).click();
  await openFolder('归档2024');
  await rowMenu('报告.docx', '删除');
  await dialog('确认删除').getByText('即将删除 1 个文件/文件夹，删除后无法恢复').waitFor();
  await followTask('确认删除', '确认删除', '删除成功');
  assert.deepEqual(await namesIn('/归档2024'), ['数据.xlsx']);
  assert.deepEqual(await namesIn('/'), ['大文件夹', '工作', '归档2024', '数据.xlsx']);
});

test('a folder of 150 entries is read to its end with 加载更多', { skip: binaryOnly }, async () => {
  await filesPage().getByRole('button', { name: '返回根目录' }).click();
  await openFolder('大文件夹');
  await listing().locator('.ant-table-row').nth(99).waitFor();
  assert.equal(await listing().locator('.ant-table-row').count(), 100);
  await listing().getByRole('button', { name: '加载更多' }).click();
  await listing().locator('.ant-table-row').nth(149).waitFor();
  assert.equal(await listing().locator('.ant-table-row').count(), 150);
  await listing().getByRole('button', { name: '加载更多' }).waitFor({ state: 'detached' });
  const shown = await listing().locator('.file-name').allInnerTexts();
  assert.deepEqual(shown.map((name) => name.trim()).sort(), MANY);
});

test('a taken name and a partial copy are reported with the drive\'s reason', { skip: binaryOnly }, async () => {
  await filesPage().getByRole('button', { name: '返回根目录' }).click();
  await rowOf('工作').waitFor();
  await filesPage().getByRole('button', { name: '新建文件夹' }).click();
  await dialog('新建文件夹').getByPlaceholder('请输入文件夹名称').fill('工作');
  await dialog('新建文件夹').getByRole('button', { name: '创建' }).click();
  await toast('创建文件夹失败: 已存在同名文件夹').waitFor();
  await dialog('新建文件夹').locator('.ant-modal-close').click();

  await rowMenu('数据.xlsx', '重命名');
  await dialog('重命名').getByPlaceholder('请输入新名称').fill('工作');
  await dialog('重命名').getByRole('button', { name: '确定' }).click();
  await toast('重命名失败: 文件已存在').waitFor();
  await dialog('重命名').locator('.ant-modal-close').click();

  // /归档2024 already holds 数据.xlsx: 工作 goes over, 数据.xlsx does not.
  for (const name of ['工作', '数据.xlsx']) await rowOf(name).locator('.ant-checkbox').click();
  await filesPage().getByRole('button', { name: '复制 (2)' }).click();
  const copy = dialog('复制文件 (已选中 2 项)');
  await copy.locator('.ant-tree').getByText('归档2024', { exact: true }).click();
  await copy.getByText('目标目录: /归档2024').waitFor();
  await copy.getByRole('button', { name: '确定' }).click();
  await toast('部分成功: 成功 1，失败 1（数据.xlsx: 文件已存在）').waitFor();
  assert.deepEqual(await namesIn('/归档2024'), ['工作', '数据.xlsx']);
});
