import { describe, expect, it } from 'vitest';
import { mergeByFsId } from './AdSourcesCard';
import { addKeywords, matchesNearlyEverything, namesAFileKind } from './keywords';
import { allLinksText, countResults, customPasswordProblem, fullLink, type BatchShareItemResult } from './shareResults';

describe('addKeywords', () => {
  it.each([
    [[], '  ad  ', ['ad']],
    [['ad'], ' 广告 \n\n  ad \n新\n新 ', ['ad', '广告', '新']],
    [['ad'], '   \n \n', ['ad']],
    [[], 'AD\nad', ['AD', 'ad']],
  ])('%j + %j', (current, text, expected) => {
    expect(addKeywords(current, text)).toEqual(expected);
  });
});

it.each([
  ['.', true], ['a', true], ['广', true], ['-_', true], ['【】', true], ['..', true], [' . ', true],
  ['广告', false], ['ad', false], ['.apk', false], ['a.', false],
])('keyword %j matches nearly every name: %s', (keyword, broad) => {
  expect(matchesNearlyEverything(keyword)).toBe(broad);
});

it.each([
  ['mp4', true], ['.MP4', true], [' pdf ', true], ['mkv', true],
  ['广告', false], ['.apk', false], ['url', false], ['mp4广告', false],
])('keyword %j names a whole kind of files: %s', (keyword, kind) => {
  expect(namesAFileKind(keyword)).toBe(kind);
});

it('appends picked advertisements once by fs_id, in order', () => {
  const item = (fs_id: number) => ({ fs_id, path: `/ads/${fs_id}`, server_filename: String(fs_id), isdir: 0, size: 1 });
  expect(mergeByFsId([item(1), item(2)], [item(2), item(3), item(3)]).map((f) => f.fs_id)).toEqual([1, 2, 3]);
});

describe('share results', () => {
  const ok = (path: string, pwd: string): BatchShareItemResult =>
    ({ path, link: `https://pan.example/s/1${path.length}`, pwd, status: 'success', error: null });
  const failed: BatchShareItemResult = { path: '/c', link: '', pwd: 'zz99', status: 'error', error: '创建分享链接: 文件创建失败' };

  it('counts and copies only the shared items, each with its password', () => {
    const results = [ok('/a', 'ab12'), failed, ok('/bb', '')];
    expect(countResults(results)).toEqual({ total: 3, success: 2, failed: 1, unconfirmed: 0 });
    expect(fullLink(results[0])).toBe('https://pan.example/s/12?pwd=ab12');
    expect(fullLink(results[2])).toBe('https://pan.example/s/13');
    expect(allLinksText(results)).toBe('/a\thttps://pan.example/s/12?pwd=ab12\n/bb\thttps://pan.example/s/13');
    expect(allLinksText([failed])).toBeNull();
  });

  it('counts an item whose answer was lost as unconfirmed, neither shared nor failed, and copies no link of it', () => {
    const lost: BatchShareItemResult = {
      path: '/d', link: '', pwd: 'qq77', status: 'unconfirmed', error: '提交后未收到应答，无法确认网盘是否已完成',
    };
    expect(countResults([ok('/a', 'ab12'), lost])).toEqual({ total: 2, success: 1, failed: 0, unconfirmed: 1 });
    expect(allLinksText([lost])).toBeNull();
  });

  it.each([
    ['ab12', null], ['AB9z', null], ['abc', '自定义密码必须为4位'], ['ab12c', '自定义密码必须为4位'],
    ['', '自定义密码必须为4位'], ['ab!2', '分享密码必须为4位字母或数字'], ['密码密码', '分享密码必须为4位字母或数字'],
  ])('custom password %j', (password, problem) => {
    expect(customPasswordProblem(password)).toBe(problem);
  });
});
