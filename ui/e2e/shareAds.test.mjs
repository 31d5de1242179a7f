// Bulk sharing and advertisement files end to end: in Chromium against the
// program in headless mode and the fake drive, two folders are shared with
// random passwords and their links copied, a tree is cleaned by a keyword, an
// advertisement is inserted into a tree with a folder left out by keyword, and
// each run is found in its tab's history.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openBatchPage } from './batchPage.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const SEED = {
  accounts: [{
    bduss: 'BDUSSS', stoken: 'STOKENS', uk: 2002, username: 'sharer', bdstoken: 'BDSTOKENS',
    folders: ['/插入/新'],
    files: [
      { path: '/分享A/合同.pdf' }, { path: '/分享A/报价.xlsx' }, { path: '/分享B/方案.docx' },
      { path: '/清理/广告1.txt' }, { path: '/清理/保留.txt' },
      { path: '/清理/子目录/推广广告.jpg' }, { path: '/清理/子目录/正文.txt' }, { path: '/清理/子目录/广告目录/x.txt' },
      { path: '/广告素材/二维码.jpg', size: 3 },
      { path: '/插入/已有/二维码.jpg', size: 1 }, { path: '/插入/排除区/内/文件.txt' },
    ],
  }],
};

let session;
let page;
let tabBody, toast, openDrawer, namesIn, openTab, pick, closeDrawer, historyDetail, invoke;

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED });
  ({ page, tabBody, toast, openDrawer, namesIn, openTab, pick, closeDrawer, historyDetail, invoke } = session);
});

after(async () => {
  await session?.close();
});

// Adds `text` in the keyword modal, which closes once it is added.
async function addKeywords(text) {
  await tabBody().getByRole('button', { name: '添加关键词' }).click();
  const modal = page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: '添加关键词' }) });
  const area = modal.getByPlaceholder('输入关键词，按回车或点击“添加”；粘贴多行可一次添加多个');
  await area.fill(text);
  await area.press('Enter');
  await modal.waitFor({ state: 'hidden' });
}

async function runToEnd(startLabel, startedText, doneText) {
  await tabBody().getByRole('button', { name: startLabel }).click();
  await toast(startedText).waitFor();
  await openDrawer('执行日志').getByText(doneText).waitFor();
  await tabBody().getByRole('button', { name: startLabel }).and(page.locator(':enabled')).waitFor();
  await closeDrawer('执行日志');
}

test('two folders are shared with random passwords and all links are copied', { skip: binaryOnly }, async () => {
  await openTab('批量分享');
  await tabBody().getByRole('button', { name: '选择目录' }).click();
  await pick('选择目标目录', [], ['分享A', '分享B']);
  await tabBody().locator('.ant-tag', { hasText: '/分享B' }).waitFor();
  await runToEnd('开始分享', '批量分享任务已启动', '[SUCCESS] 批量分享完成: 成功 3, 失败 0');

  const card = tabBody().locator('.batch-card').filter({ hasText: '分享结果' });
  await card.getByText('共 3 条，成功 3，失败 0').waitFor();
  const rows = card.locator('.ant-table-row');
  assert.equal(await rows.count(), 3);
  const passwords = [];
  for (let i = 0; i < 3; i++) {
    await rows.nth(i).locator('.ant-tag', { hasText: '成功' }).waitFor();
    passwords.push(await rows.nth(i).locator('td').nth(2).textContent());
  }
  for (const pwd of passwords) assert.match(pwd, /^[a-z0-9]{4}$/);

  // What goes to the clipboard, caught where the page hands it over.
  await page.evaluate(() => {
    window.copied = [];
    navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
  });
  await card.getByRole('button', { name: '复制全部链接' }).click();
  await toast('已复制到剪贴板').waitFor();
  const [copied] = await page.evaluate(() => window.copied);
  const lines = copied.split('\n');
  assert.equal(lines.length, 3);
  const paths = lines.map((line) => line.split('\t')[0]).sort();
  assert.deepEqual(paths, ['/分享A/合同.pdf', '/分享A/报价.xlsx', '/分享B/方案.docx']);
  for (const line of lines) assert.match(line.split('\t')[1], /^https:\/\/pan\.baidu\.com\/s\/\S+\?pwd=[a-z0-9]{4}$/);
  assert.deepEqual(lines.map((line) => line.split('?pwd=')[1]).sort(), [...passwords].sort());
});

const cleanConfirm = () => page.locator('.ant-modal-confirm').filter({ hasText: '确认清理广告？' });

test('a clean-up asks first, warns of a keyword that matches everything, and a cancel deletes nothing', { skip: binaryOnly }, async () => {
  await openTab('清广告');
  await addKeywords('.');
  await tabBody().getByRole('button', { name: '选择目标目录' }).click();
  await pick('选择目标目录', [], ['清理']);
  await tabBody().getByRole('switch', { name: '递归扫描' }).click();
  const before = [await namesIn('/清理'), await namesIn('/清理/子目录')];

  await tabBody().getByRole('button', { name: '开始清理' }).click();
  const dialog = cleanConfirm();
  await dialog.getByText('该关键词几乎匹配所有文件').waitFor();
  await dialog.getByText('/清理', { exact: true }).waitFor();
  await dialog.getByText('递归扫描：目标目录及其所有子目录').waitFor();
  // The scan lists every name holding a ".", and has deleted none of them.
  await dialog.getByText(/^将删除以下 \d+ 项/).waitFor();
  await dialog.getByTestId('clean-ads-matches').getByText('/清理/保留.txt', { exact: true }).waitFor();
  // Nothing has started while the question is open, and a cancel starts nothing.
  assert.deepEqual([await namesIn('/清理'), await namesIn('/清理/子目录')], before);
  await dialog.getByRole('button', { name: /^取\s?消$/ }).click();
  await dialog.waitFor({ state: 'hidden' });
  await page.waitForTimeout(500);
  assert.deepEqual([await namesIn('/清理'), await namesIn('/清理/子目录')], before);
  const tasks = await invoke('get_batch_history', { limit: 10 });
  assert.equal(tasks.filter((row) => row.operation_type === 'clean_ads').length, 0);

  await tabBody().locator('.ant-tag', { hasText: '.' }).locator('.ant-tag-close-icon').click();
  await tabBody().getByText('尚未添加清理关键词').waitFor();
});

test('a tree is cleaned by a keyword and only the matches are gone', { skip: binaryOnly }, async () => {
  await openTab('清广告');
  await addKeywords('广告');
  await tabBody().locator('.ant-tag', { hasText: '广告' }).waitFor();
  await tabBody().getByRole('button', { name: '开始清理' }).click();
  const dialog = cleanConfirm();
  await dialog.getByText('广告', { exact: true }).waitFor();
  assert.equal(await dialog.getByText('该关键词几乎匹配所有文件').count(), 0);
  // The list is what the run deletes: the folder stands for what it holds.
  await dialog.getByText('将删除以下 3 项（2 个文件，1 个目录）：').waitFor();
  const listed = await dialog.getByTestId('clean-ads-matches').locator('li').allInnerTexts();
  assert.deepEqual(listed.map((line) => line.replace(/\s+/g, '')).sort(),
    ['/清理/子目录/推广广告.jpg', '/清理/广告1.txt', '目录及其全部内容/清理/子目录/广告目录'].sort());
  await dialog.getByRole('button', { name: '确认清理' }).click();
  await toast('批量清理广告任务已启动').waitFor();
  await openDrawer('执行日志').getByText('[SUCCESS] 批量清理广告完成: 成功 3, 失败 0').waitFor();
  await tabBody().getByRole('button', { name: '开始清理' }).and(page.locator(':enabled')).waitFor();
  await closeDrawer('执行日志');

  assert.deepEqual(await namesIn('/清理'), ['保留.txt', '子目录']);
  assert.deepEqual(await namesIn('/清理/子目录'), ['正文.txt']);
});

test('an advertisement goes into every folder that no keyword leaves out, skipping existing names', { skip: binaryOnly }, async () => {
  await openTab('插广告');
  await tabBody().getByRole('button', { name: '选择广告文件' }).click();
  await pick('选择广告文件', ['广告素材'], ['二维码.jpg']);
  await tabBody().locator('.batch-count b', { hasText: '1' }).waitFor();
  await tabBody().getByRole('button', { name: '选择目标目录' }).click();
  await pick('选择目标目录', [], ['插入']);
  await tabBody().getByRole('switch', { name: '递归插入' }).click();
  await addKeywords('排除');
  await runToEnd('开始插广告', '批量插广告任务已启动', '[SUCCESS] 批量插广告完成: 成功 2, 失败 0');

  assert.deepEqual(await namesIn('/插入'), ['二维码.jpg', '已有', '排除区', '新']);
  assert.deepEqual(await namesIn('/插入/新'), ['二维码.jpg']);
  const existing = (await invoke('list_files', { bduss: 'BDUSSS', stoken: 'STOKENS', dir: '/插入/已有' })).list;
  assert.deepEqual(existing.map((entry) => [entry.server_filename, entry.size]), [['二维码.jpg', 1]]);
  assert.deepEqual(await namesIn('/插入/排除区'), ['内']);
  assert.deepEqual(await namesIn('/插入/排除区/内'), ['文件.txt']);
});

test('each run is in its tab\'s history with its log', { skip: binaryOnly }, async () => {
  for (const [tab, line] of [['批量分享', '批量分享完成: 成功 3, 失败 0'], ['清广告', '已删除目录: /清理/子目录/广告目录'],
    ['插广告', '跳过已存在: 二维码.jpg']]) {
    await openTab(tab);
    const detail = await historyDetail('成功');
    await detail.getByText(line).waitFor();
    if (tab === '插广告') {
      await detail.getByText('目标目录数', { exact: true }).waitFor();
      await detail.getByText('排除', { exact: true }).waitFor();
    }
    await closeDrawer('执行详情');
    await closeDrawer('执行历史');
  }
});
