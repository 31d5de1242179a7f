// Share-link transfer and smart links end to end: Chromium against the program
// in headless mode and the fake drive, whose transfers take at most 5 files so
// that one share is saved folder by folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openBatchPage } from './batchPage.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const PACKAGE = ['a.txt', 'b.txt', '子/c.txt', '子/d.txt', '子/e.txt', '子/f.txt'];
const SEED = {
  accounts: [
    { bduss: 'BDUSSS', stoken: 'STOKENS', uk: 900, username: 'sharer', bdstoken: 'BDSTOKENS',
      files: [...PACKAGE.map((name) => ({ path: `/分享/资料包/${name}` })), { path: '/分享/单个.txt' }] },
    { bduss: 'BDUSSA', stoken: 'STOKENA', uk: 1001, username: 'alice', bdstoken: 'BDSTOKENA' },
    { bduss: 'BDUSSB', stoken: 'STOKENB', uk: 1002, username: 'bob', bdstoken: 'BDSTOKENB', folders: ['/收藏'] },
  ],
  shares: [
    { surl: '1pkgShare', pwd: 'ab12', owner_uk: 900, paths: ['/分享/资料包'], title: '资料包' },
    { surl: '1oneShare', pwd: 'cd34', owner_uk: 900, paths: ['/分享/单个.txt'], title: '单个' },
  ],
};
const PASTED = '链接: https://pan.baidu.com/s/1pkgShare?pwd=ab12 速存\nhttps://pan.baidu.com/s/1oneShare\n提取码：cd34';

const PACING = `[batch_operations]
batch_size = 100
request_interval = 0
polling_interval = 100

[api_rate_limit.default]
rate = 1000.0
capacity = 1000.0
concurrency = 1

[api_rate_limit.paths]
`;

let session;
let page;
let tabBody, toast, openDrawer, namesIn, openTab, closeDrawer;

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED, pacing: PACING, driveArgs: ['--transfer-file-limit', '5'],
    signIn: ['alice', 'bob'], clipboard: true });
  ({ page, tabBody, toast, openDrawer, namesIn, openTab, closeDrawer } = session);
});

after(async () => {
  await session?.close();
});

async function pasteAndParse() {
  await tabBody().locator('textarea').first().fill(PASTED);
  await tabBody().getByRole('button', { name: '解析链接' }).click();
  await toast('已解析 2 个分享链接').waitFor();
}

const tick = (name) => tabBody().getByRole('checkbox', { name }).check();

test('two links are saved into two accounts, one of them split under the file limit', { skip: binaryOnly }, async () => {
  await openTab('批量转存');
  await pasteAndParse();
  await tabBody().getByText('1pkgShare (提取码: ab12)').waitFor();
  await tabBody().getByText('1oneShare (提取码: cd34)').waitFor();
  await tick('alice');
  await tick('bob');
  await tabBody().locator('.share-target-row').filter({ hasText: 'bob' }).locator('.share-target-path').click();
  const modal = page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: '选择 bob 的保存路径' }) });
  const row = modal.locator('.ant-table-row').filter({ has: page.getByText('收藏', { exact: true }) });
  await row.locator('.ant-radio').click();
  await modal.getByRole('button', { name: /^确\s?定$/ }).click();
  await modal.waitFor({ state: 'hidden' });
  await tabBody().locator('.share-target-row').filter({ hasText: 'bob' }).getByText('/收藏').waitFor();

  await tabBody().getByRole('button', { name: '开始转存' }).click();
  await toast('批量转存任务已启动').waitFor();
  const log = openDrawer('执行日志');
  await log.getByText('[SUCCESS] 批量转存完成: 全部成功, 共 4').waitFor();
  assert.equal(await log.getByTestId('batch-progress').locator('.batch-progress-bar > span').textContent(), '4 / 4');
  await log.getByText(/检测到文件数超限 \(1 项, 限制=5\)/).first().waitFor();
  await closeDrawer('执行日志');

  for (const [bduss, stoken, root] of [['BDUSSA', 'STOKENA', '/'], ['BDUSSB', 'STOKENB', '/收藏']]) {
    assert.deepEqual(await namesIn(root, [bduss, stoken]), ['单个.txt', '资料包']);
    assert.deepEqual(await namesIn(`${root === '/' ? '' : root}/资料包`, [bduss, stoken]), ['a.txt', 'b.txt', '子']);
    assert.deepEqual(await namesIn(`${root === '/' ? '' : root}/资料包/子`, [bduss, stoken]), ['c.txt', 'd.txt', 'e.txt', 'f.txt']);
  }
});

test('a smart link shares the saved links again and copies the rewritten text', { skip: binaryOnly }, async () => {
  await openTab('智能转链');
  await pasteAndParse();
  // bob's "/" does not hold them yet (the transfer above saved them into /收藏); alice's does, and what
  // stood there is not the smart link's to share.
  await tick('bob');
  await tabBody().getByRole('button', { name: '开始智能转链' }).click();
  await toast('智能转链任务已启动').waitFor();
  await openDrawer('执行日志').getByText('[SUCCESS] 智能转链完成: 成功 2, 失败 0').waitFor();
  await closeDrawer('执行日志');
  const card = tabBody().locator('.smart-link-result');
  await card.getByText('2 / 2 成功').waitFor();
  await card.getByRole('button', { name: '复制全部' }).click();
  await toast('已复制到剪贴板').waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await card.locator('textarea').inputValue());
  const shares = copied.match(/\/s\/1fake\d+\?pwd=[a-z0-9]{4}/g) ?? [];
  assert.equal(shares.length, 1, copied);
  const code = copied.match(/提取码：([a-z0-9]{4})/)?.[1];
  assert.ok(code && code !== 'cd34', copied);
  for (const original of ['1pkgShare', '1oneShare']) assert.ok(!copied.includes(original), copied);
});

test('both runs are in their tabs\' history', { skip: binaryOnly }, async () => {
  for (const [tab, rows] of [['批量转存', ['链接数', '目标账户']], ['智能转链', ['链接数', '分享期限']]]) {
    await openTab(tab);
    await tabBody().getByRole('button', { name: '历史' }).click();
    const drawer = openDrawer('执行历史');
    const cards = drawer.locator('.batch-history-card');
    await cards.first().waitFor();
    assert.equal(await cards.count(), 1);
    await cards.first().locator('.ant-tag', { hasText: '成功' }).waitFor();
    await cards.first().click();
    const detail = openDrawer('执行详情');
    for (const label of rows) await detail.getByText(label, { exact: true }).waitFor();
    await detail.getByText(tab === '批量转存' ? 'alice, bob' : 'bob').first().waitFor();
    await closeDrawer('执行详情');
    await closeDrawer('执行历史');
  }
});

test('a link named twice is said to be left out, one without its scheme is read, and a wrong code ends red', { skip: binaryOnly }, async () => {
  await openTab('批量转存');
  await tabBody().locator('textarea').first().fill('pan.baidu.com/s/1oneShare?pwd=zzzz\nhttps://pan.baidu.com/s/1oneShare?pwd=cd34');
  await tabBody().getByRole('button', { name: '解析链接' }).click();
  await toast('已解析 1 个分享链接，忽略 1 个重复的链接（同一链接只保留第一次出现及其提取码）').waitFor();
  await tabBody().getByText('1oneShare (提取码: zzzz)').waitFor();
  await tabBody().getByRole('button', { name: '开始转存' }).click();
  await toast('批量转存任务已启动').waitFor();
  const progress = openDrawer('执行日志').getByTestId('batch-progress');
  // Nothing was saved: the bar ends red, never full and green.
  await progress.locator('.ant-progress-status-exception').waitFor();
  assert.equal(await progress.locator('.ant-progress-status-success').count(), 0);
  await closeDrawer('执行日志');
});
