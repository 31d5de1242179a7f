// A share-link transfer against the fake drive answering in the shapes the real
// drive is seen to refuse in: the file-count limit said by its counts alone,
// names the save folder holds refused item by item, a gone share as 105, a
// captcha asked after a wrong code, loose fields nobody reads. What the user
// reads in the run's log says why each link went as it did.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openBatchPage } from './batchPage.mjs';

const binaryOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

const SEED = {
  accounts: [
    { bduss: 'BDUSSS', stoken: 'STOKENS', uk: 900, username: 'sharer', bdstoken: 'BDSTOKENS',
      files: [...['a.txt', 'b.txt', '子/c.txt', '子/d.txt', '子/e.txt', '子/f.txt'].map((name) => ({ path: `/分享/资料包/${name}` })),
        { path: '/分享/单个.txt' }, { path: '/分享/上锁.txt' }] },
    // alice holds files of names the shares hold: the drive refuses those.
    { bduss: 'BDUSSA', stoken: 'STOKENA', uk: 1001, username: 'alice', bdstoken: 'BDSTOKENA',
      files: [{ path: '/资料包/a.txt', size: 9 }, { path: '/单个.txt', size: 9 }] },
  ],
  shares: [
    { surl: '1pkgShare', pwd: 'ab12', owner_uk: 900, paths: ['/分享/资料包'], title: '资料包' },
    { surl: '1oneShare', pwd: 'cd34', owner_uk: 900, paths: ['/分享/单个.txt'], title: '单个' },
    { surl: '1lockShare', pwd: 'ef56', owner_uk: 900, paths: ['/分享/上锁.txt'], title: '上锁' },
  ],
};

let session;

before(async () => {
  if (binaryOnly) return;
  session = await openBatchPage({ seed: SEED, driveArgs: ['--transfer-file-limit', '5', '--answer-shapes', 'refusing'],
    signIn: ['alice'] });
});

after(async () => {
  await session?.close();
});

// Pastes `text`, starts the transfer into alice's drive and answers its log drawer.
async function transfer(text, links) {
  const { tabBody, toast, openDrawer, openTab } = session;
  await openTab('批量转存');
  await tabBody().locator('textarea').first().fill(text);
  await tabBody().getByRole('button', { name: '解析链接' }).click();
  await toast(`已解析 ${links} 个分享链接`).waitFor();
  await tabBody().getByRole('checkbox', { name: 'alice' }).check();
  await tabBody().getByRole('button', { name: '开始转存' }).click();
  await toast('批量转存任务已启动').waitFor();
  return openDrawer('执行日志');
}

test('each link ends as its answer says: split by the counts, names taken skipped, a gone share and a wrong code told', { skip: binaryOnly }, async () => {
  const log = await transfer([
    'https://pan.baidu.com/s/1pkgShare?pwd=ab12',
    'https://pan.baidu.com/s/1oneShare?pwd=cd34',
    'https://pan.baidu.com/s/1goneShare',
    'https://pan.baidu.com/s/1lockShare?pwd=zz99',
  ].join('\n'), 4);
  await log.getByText('[ERROR] 批量转存结束，有失败项: 成功 1，失败 2，跳过 1').waitFor();
  // alice's /资料包 is merged into: its three entries hold six files, over the limit by the counts.
  await log.getByText('[WARNING] 检测到文件数超限 (3 项, 限制=5)，自动分批处理: save_path=/资料包').waitFor();
  await log.getByText('[WARNING] 目标位置已有同名文件，已跳过: a.txt').waitFor();
  await log.getByText('[WARNING] 目标位置已有同名文件，已跳过: 单个.txt').waitFor();
  await log.getByText('[ERROR] 获取分享 sekey 失败: surl=1goneShare, error=分享链接已失效或不存在').waitFor();
  await log.getByText('[ERROR] 获取分享 sekey 失败: surl=1lockShare, error=提取码错误').waitFor();
  for (const word of ['重试', '解析', '未知错误']) assert.equal(await log.getByText(word, { exact: false }).count(), 0, word);
  await session.closeDrawer('执行日志');

  assert.deepEqual(await session.namesIn('/资料包'), ['a.txt', 'b.txt', '子']);
  assert.deepEqual(await session.namesIn('/资料包/子'), ['c.txt', 'd.txt', 'e.txt', 'f.txt']);
  const own = (await session.invoke('list_files', { bduss: 'BDUSSA', stoken: 'STOKENA', dir: '/资料包' })).list
    .find((entry) => entry.server_filename === 'a.txt');
  assert.equal(Number(own.size), 9, "alice's own a.txt stays hers");
});

test('after a wrong code the drive asks for a captcha, and the user is told to wait or open the link', { skip: binaryOnly }, async () => {
  const log = await transfer('https://pan.baidu.com/s/1lockShare?pwd=ef56', 1);
  await log.getByText('[ERROR] 获取分享 sekey 失败: surl=1lockShare, error=需要输入验证码（尝试次数过多），请稍后再试或在网页中打开该链接').waitFor();
  await log.getByText('[ERROR] 批量转存结束，有失败项: 成功 0，失败 1，跳过 0').waitFor();
  await session.closeDrawer('执行日志');
  assert.deepEqual(await session.namesIn('/'), ['单个.txt', '资料包']);
});
