import { describe, expect, it } from 'vitest';
import { asciiForm, firstFullWidth } from './fullWidth';
import { parseCookieText } from '../accounts/cookieText';
import { folderPathProblem } from '../pages/settings/folderPathProblem';

describe('full-width punctuation', () => {
  it.each([
    ['BDUSS＝abc；STOKEN＝def', 'BDUSS=abc;STOKEN=def'],
    ['１．５', '1.5'],
    ['０', '0'],
    ['a\u3000b', 'a b'],
    ['报告：2024？（终稿）', '报告:2024?(终稿)'],
    ['中文不变', '中文不变'],
  ])('%s reads as %s', (text, ascii) => {
    expect(asciiForm(text)).toBe(ascii);
  });

  it.each([
    ['／tmp／w3', '／'],
    ['/tmp/报告', null],
  ])('%s has %s first', (text, found) => {
    expect(firstFullWidth(text)).toBe(found);
  });

  it.each([
    ['BDUSS＝abc；STOKEN＝def', { ok: true, pair: { bduss: 'abc', stoken: 'def' } }],
    ['BDUSS=abc; STOKEN=def', { ok: true, pair: { bduss: 'abc', stoken: 'def' } }],
    ['BDUSS＝abc', { ok: false, error: 'Cookie中未找到STOKEN，请检查输入' }],
  ])('a cookie line %s', (text, parsed) => {
    expect(parseCookieText(text)).toEqual(parsed);
  });

  it.each([
    ['／tmp／w3', '路径中的“／”是全角字符，请改用半角“/”'],
    ['/tmp/（终稿）', null],
    ['tmp', '请输入绝对路径'],
  ])('a data folder %s', (path, problem) => {
    expect(folderPathProblem(path)).toBe(problem);
  });
});
