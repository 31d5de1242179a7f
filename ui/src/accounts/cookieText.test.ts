import { describe, expect, it } from 'vitest';
import { parseCookieText } from './cookieText';

describe('parseCookieText', () => {
  it.each([
    ['a plain header', 'BDUSS=abc; STOKEN=def; PANPSC=x', { bduss: 'abc', stoken: 'def' }],
    ['values with blanks around them', 'BDUSS= abc ;STOKEN=  def', { bduss: 'abc', stoken: 'def' }],
    ['STOKEN inside a longer cookie name, first one wins', 'PTOKEN=1; BDUSS=b; XSTOKEN=first; STOKEN=second', { bduss: 'b', stoken: 'first' }],
    ['a value running to the end of the text', 'STOKEN=s; BDUSS=tail', { bduss: 'tail', stoken: 's' }],
  ])('reads %s', (_, text, pair) => {
    expect(parseCookieText(text)).toEqual({ ok: true, pair });
  });

  it.each([
    ['no BDUSS', 'STOKEN=s', 'Cookie中未找到BDUSS，请检查输入'],
    ['no STOKEN', 'BDUSS=b; PTOKEN=p', 'Cookie中未找到STOKEN，请检查输入'],
    ['lowercase names', 'bduss=b; stoken=s', 'Cookie中未找到BDUSS，请检查输入'],
    ['cookies on separate lines', 'BDUSS=b\nSTOKEN=s', 'Cookie中的BDUSS含有换行、控制字符或分隔符，请检查输入'],
    ['a comma in BDUSS', 'BDUSS=b,c; STOKEN=s', 'Cookie中的BDUSS含有换行、控制字符或分隔符，请检查输入'],
    ['a control character in STOKEN', 'BDUSS=b; STOKEN=s\u0001t', 'Cookie中的STOKEN含有换行、控制字符或分隔符，请检查输入'],
    ['a carriage return in STOKEN', 'BDUSS=b; STOKEN=s\rX-Evil: 1', 'Cookie中的STOKEN含有换行、控制字符或分隔符，请检查输入'],
  ])('refuses %s', (_, text, error) => {
    expect(parseCookieText(text)).toEqual({ ok: false, error });
  });
});
