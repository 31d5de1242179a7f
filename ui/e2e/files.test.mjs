// The files page end to end, in Chromium against the program in headless mode
// and the fake drive: a folder created and renamed, two files copied into it
// through the tree, one moved and one deleted, each drive task followed through
// its progress, a folder of 150 entries read to its end with 加载更多, a target
// on the third page of a folder reached in the move dialog's tree, a failed
// folder open that shows nothing of the folder before, one request however
// often Enter is pressed, and dialogs that go with their account. The fake's
// tasks answer "running" three times for the rename, then end at the first
// query, which keeps the run short.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDriveSession } from './driveSession.mjs';
import { addAccountByCookie } from './fakeDrive.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const MANY = Array.from({ length: 150 }, (_, i) => `条目${String(i + 1).padStart(3, '0')}.txt`);
// Sizes as the 大小 column writes them (1.4 TB in all, within the account's 2 TB).
const SIZES = [
  ['十字节.txt', 10, '10 B'], ['一千字节.txt', 1023, '1023 B'], ['整KB.txt', 1024, '1 KB'], ['半KB.txt', 1536, '1.5 KB'],
  ['两位小数.bin', 1280, '1.25 KB'], ['照片.jpg', 3_670_016, '3.5 MB'], ['电影.mkv', 11_768_210_391, '10.96 GB'],
  ['合集.iso', 107_374_182_400, '100 GB'], ['备份.tar', 1.25 * 1024 ** 4, '1.25 TB'],
];
// 250 entries, newest first: the folder 目标, made first, is the last entry of page 3.
const FULL = Array.from({ length: 249 }, (_, i) => `/满目录/文件${String(i + 1).padStart(3, '0')}.txt`);
const SEED = {
  accounts: [{
    bduss: 'BDUSSF', stoken: 'STOKENF', uk: 3001, username: 'carol', bdstoken: 'BDSTOKENF',
    folders: ['/满目录/目标'],
    files: [
      { path: '/工作/报告.docx', size: 2048 },
      { path: '/工作/数据.xlsx', size: 1536 },
      ...MANY.map((name) => ({ path: `/大文件夹/${name}` })),
      ...FULL.map((path) => ({ path })),
      ...SIZES.map(([name, size]) => ({ path: `/大小/${name}`, size })),
      { path: '/待移动.txt' },
    ],
  }, {
    bduss: 'BDUSSG', stoken: 'STOKENG', uk: 3002, username: 'dave', bdstoken: 'BDSTOKENG',
    files: [{ path: '/他的/文件.txt' }],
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

// Confirms a task dialog and follows it: the waiting line shows, then the dialog goes with its success message.
// `whileWaiting` looks at the dialog while the drive's task still runs.
async function followTask(title, okName, success, whileWaiting) {
  const modal = dialog(title);
  await modal.getByRole('button', { name: okName }).click();
  await modal.getByTestId('task-wait').waitFor();
  await whileWaiting?.(modal);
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
  // The fake answers "running" with a figure fixed at 50: the dialog counts the wait instead of a bar stuck halfway.
  await followTask('重命名', '确定', '重命名成功', async (modal) => {
    await modal.getByText(/网盘正在处理，已等待 [1-9]\d* 秒/).waitFor();
    assert.equal(await modal.getByText('50%').count(), 0);
  });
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
  assert.deepEqual(await namesIn('/'), ['大小', '大文件夹', '工作', '归档2024', '待移动.txt', '数据.xlsx', '满目录']);
});

// The table draws only the rows in view: the names of all its rows, read by
// scrolling it from top to bottom.
async function listedNames() {
  return listing().locator('.ant-table-tbody-virtual-holder').evaluate(async (holder) => {
    const names = new Set();
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    holder.scrollTop = 0;
    await frame();
    for (;;) {
      holder.querySelectorAll('.file-name').forEach((name) => names.add(name.textContent.trim()));
      if (holder.scrollTop + holder.clientHeight >= holder.scrollHeight - 1) break;
      holder.scrollTop += Math.max(1, holder.clientHeight - 40);
      await frame();
    }
    return [...names];
  });
}

test('a folder of 150 entries is read to its end with 加载更多', { skip: binaryOnly }, async () => {
  await filesPage().getByRole('button', { name: '返回根目录' }).click();
  await openFolder('大文件夹');
  await listing().getByRole('button', { name: '加载更多' }).waitFor();
  assert.equal((await listedNames()).length, 100);
  await listing().getByRole('button', { name: '加载更多' }).click();
  await listing().getByRole('button', { name: '加载更多' }).waitFor({ state: 'detached' });
  const shown = await listedNames();
  assert.equal(shown.length, 150);
  assert.deepEqual(shown.sort(), MANY);
});

test('sizes are written as people write them: whole bytes, no zeros after the point', { skip: binaryOnly }, async () => {
  await filesPage().getByRole('button', { name: '返回根目录' }).click();
  await openFolder('大小');
  for (const [name, , text] of SIZES) {
    const size = rowOf(name).locator('.ant-table-cell').nth(2);
    assert.equal(await size.innerText(), text, name);
  }
});

test('selecting all of a folder not fully loaded says so beside the buttons and in each confirmation', { skip: binaryOnly }, async () => {
  const NOTE = '已选择 100 项（已加载 100 项，文件夹中还有未加载的项）';
  const note = (where) => where.getByTestId('selection-note');
  const selectAll = () => listing().locator('.ant-table-thead .ant-checkbox').click();
  await filesPage().getByRole('button', { name: '返回根目录' }).click();
  await openFolder('大文件夹');
  await listing().getByRole('button', { name: '加载更多' }).waitFor();
  await selectAll();
  await filesPage().getByRole('button', { name: '删除 (100)' }).waitFor();
  assert.equal(await note(filesPage()).innerText(), NOTE);

  for (const [button, title] of [
    ['删除 (100)', '确认删除'], ['复制 (100)', '复制文件 (已选中 100 项)'], ['移动 (100)', '移动文件 (已选中 100 项)'],
  ]) {
    await filesPage().getByRole('button', { name: button }).click();
    const confirm = dialog(title);
    assert.equal(await note(confirm).innerText(), NOTE, title);
    await confirm.getByRole('button', { name: /^取\s?消$/ }).click();
    await confirm.waitFor({ state: 'hidden' });
  }

  // Loaded to its end, the folder holds nothing more: the selection is what it says.
  await listing().getByRole('button', { name: '加载更多' }).click();
  await listing().getByRole('button', { name: '加载更多' }).waitFor({ state: 'detached' });
  await note(filesPage()).waitFor({ state: 'detached' });
  await selectAll();
  await filesPage().getByRole('button', { name: '删除 (150)' }).waitFor();
  assert.equal(await note(filesPage()).count(), 0);
  await filesPage().getByRole('button', { name: '删除 (150)' }).click();
  await dialog('确认删除').getByText('即将删除 150 个文件/文件夹，删除后无法恢复').waitFor();
  assert.equal(await note(dialog('确认删除')).count(), 0);
  await dialog('确认删除').getByRole('button', { name: /^取\s?消$/ }).click();
  await dialog('确认删除').waitFor({ state: 'hidden' });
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

// The program's commands the page sent, with their arguments, from now on.
function recordCommands() {
  const sent = [];
  const seen = (request) => {
    const name = new URL(request.url()).pathname.match(/^\/ipc\/(.+)$/)?.[1];
    if (name) sent.push({ name, args: JSON.parse(request.postData() || '{}') });
  };
  page.on('request', seen);
  return { named: (name) => sent.filter((c) => c.name === name), all: () => sent, stop: () => page.off('request', seen) };
}

async function toRoot() {
  const root = filesPage().getByRole('button', { name: '返回根目录' });
  if (await root.isEnabled()) await root.click();
  await rowOf('工作').waitFor();
}

const script = async (answer) => {
  const answered = await fetch(`${drive.origin}/__fake/script`, { method: 'POST', body: JSON.stringify(answer) });
  assert.equal(answered.status, 200);
};

test('a target sub-folder on the third page of its folder is reached in the move dialog', { skip: binaryOnly }, async () => {
  await toRoot();
  await rowMenu('待移动.txt', '移动');
  const move = dialog('移动文件 (已选中 1 项)');
  const tree = move.locator('.ant-tree');
  await tree.locator('.ant-tree-treenode').filter({ hasText: '满目录' }).locator('.ant-tree-switcher').click();
  await tree.getByText('目标', { exact: true }).click();
  await move.getByText('目标目录: /满目录/目标').waitFor();
  await followTask('移动文件 (已选中 1 项)', '确定', '移动成功');
  assert.deepEqual(await namesIn('/满目录/目标'), ['待移动.txt']);
});

test('a folder whose first page fails shows nothing of the folder before it', { skip: binaryOnly }, async () => {
  await toRoot();
  await openFolder('大文件夹');
  await listing().getByRole('button', { name: '加载更多' }).waitFor();
  await script({ path: '/api/list', errno: 2 });
  await filesPage().getByRole('button', { name: '返回根目录' }).click();
  await toast('加载文件列表失败').waitFor();
  await listing().locator('.ant-table-placeholder').waitFor();
  assert.equal(await listing().locator('.ant-table-row').count(), 0);
  assert.equal(await listing().getByRole('button', { name: '加载更多' }).count(), 0);
  await filesPage().getByRole('button', { name: '刷新' }).click();
  await rowOf('工作').waitFor();
});

// Types `name` and presses Enter twice while the drive answers `drivePath` late.
async function enterTwice(drivePath, input, name, success) {
  await script({ path: drivePath, delay_ms: 600, cookies_only: true });
  await input.fill(name);
  await input.press('Enter');
  await input.press('Enter');
  await toast(success).waitFor();
  await rowOf(name).waitFor();
}

test('Enter pressed twice while a create or a rename is on its way sends it once', { skip: binaryOnly }, async () => {
  await toRoot();
  const commands = recordCommands();
  await filesPage().getByRole('button', { name: '新建文件夹' }).click();
  await enterTwice('/api/create', dialog('新建文件夹').getByPlaceholder('请输入文件夹名称'), '两次回车', '创建文件夹成功');
  assert.equal(commands.named('create_folder').length, 1);
  await rowMenu('两次回车', '重命名');
  await enterTwice('/api/filemanager', dialog('重命名').getByPlaceholder('请输入新名称'), '一次改名', '重命名成功');
  assert.equal(commands.named('rename_file').length, 1);
  commands.stop();
});

// 300 characters, over the drive's limit of 255; the fake drive takes it all the same.
const LONG_NAME = '很长的文件夹名称'.repeat(37) + '结尾';

test('a long name keeps its row to one line and its tree to the dialog\'s width, and over-long names are refused', { skip: binaryOnly }, async () => {
  const made = await call('create_folder', { bduss: 'BDUSSF', stoken: 'STOKENF', bdstoken: 'BDSTOKENF', path: `/工作/${LONG_NAME}` });
  assert.equal(made.errno, 0);
  await toRoot();
  await openFolder('工作');
  const long = rowOf(LONG_NAME);
  await long.waitFor();
  const height = async (name) => (await rowOf(name).boundingBox()).height;
  assert.ok(await height(LONG_NAME) <= await height('报告.docx') + 1,
    `row ${await height(LONG_NAME)} px, a short name's ${await height('报告.docx')} px`);
  await long.locator('.file-name').hover();
  await page.locator('.ant-tooltip:visible').getByText(LONG_NAME).waitFor();

  await rowMenu('报告.docx', '复制');
  const copy = dialog('复制文件: 报告.docx');
  const tree = copy.locator('.ant-tree');
  await tree.locator('.ant-tree-treenode').filter({ hasText: '工作' }).first().locator('.ant-tree-switcher').click();
  await tree.getByText(LONG_NAME).waitFor();
  const box = copy.locator('.target-folder-tree');
  const { scrollWidth, clientWidth } = await box.evaluate((node) => ({ scrollWidth: node.scrollWidth, clientWidth: node.clientWidth }));
  assert.ok(scrollWidth <= clientWidth, `tree ${scrollWidth} px in ${clientWidth} px`);
  await copy.getByRole('button', { name: /^取\s?消$/ }).click();
  await copy.waitFor({ state: 'hidden' });

  const before = await namesIn('/工作');
  await filesPage().getByRole('button', { name: '新建文件夹' }).click();
  const create = dialog('新建文件夹');
  await create.getByPlaceholder('请输入文件夹名称').fill('新'.repeat(300));
  await create.getByRole('alert').getByText('文件名过长：最多 255 个字符，当前 300 个').waitFor();
  await create.getByRole('button', { name: '创建' }).click();
  await toast('文件名过长：最多 255 个字符，当前 300 个').waitFor();
  await create.getByRole('button', { name: /^取\s?消$/ }).click();

  await rowMenu('报告.docx', '重命名');
  const rename = dialog('重命名');
  await rename.getByPlaceholder('请输入新名称').fill('改'.repeat(256));
  await rename.getByRole('button', { name: /^确\s?定$/ }).click();
  await toast('文件名过长：最多 255 个字符，当前 256 个').waitFor();
  await rename.getByRole('button', { name: /^取\s?消$/ }).click();
  assert.deepEqual(await namesIn('/工作'), before);
});

test('switching the account with a delete confirmation open sends nothing with the other account', { skip: binaryOnly, timeout: 60_000 }, async () => {
  await page.locator('[data-nav="account-management"]').click();
  await addAccountByCookie(page, 'BDUSS=BDUSSG; STOKEN=STOKENG');
  await page.locator('[data-account-uk]').filter({ hasText: 'dave' }).getByText('已登录').waitFor();
  await page.getByTestId('account-selector').getByText('carol').waitFor();
  await page.locator('[data-nav="file-management"]').click();
  await toRoot();
  await rowMenu('工作', '删除');
  const confirm = dialog('确认删除');
  await confirm.getByText('即将删除 1 个文件/文件夹，删除后无法恢复').waitFor();

  const commands = recordCommands();
  // The title bar stays reachable to the program (another window, a sign-in elsewhere), not to the mouse.
  await page.getByTestId('account-selector').dispatchEvent('click');
  await page.getByRole('option').filter({ hasText: 'dave' }).click();
  await page.getByTestId('account-selector').getByText('dave').waitFor();
  await confirm.waitFor({ state: 'hidden' });
  await page.keyboard.press('Enter');
  await rowOf('他的').waitFor();
  assert.equal(commands.named('delete_files').length, 0);
  for (const { name, args } of commands.all()) {
    if (args.bduss === 'BDUSSG') assert.ok(!JSON.stringify(args).includes('/工作'), `${name} ${JSON.stringify(args)}`);
  }
  commands.stop();
  assert.deepEqual(await namesIn('/'), ['一次改名', '大小', '大文件夹', '工作', '归档2024', '数据.xlsx', '满目录']);
});
