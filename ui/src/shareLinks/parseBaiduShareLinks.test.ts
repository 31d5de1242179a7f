import { describe, expect, it } from 'vitest';
import { countShareLinkMentions, parseBaiduShareLinks } from './parseBaiduShareLinks';
import { parsedLinksText } from './parsedLinksText';

const U = 'https://pan.baidu.com/s/';

type Row = [name: string, text: string, expected: [surl: string, pwd: string, raw_url: string][]];

const rows: Row[] = [
  ['a bare link', `${U}1abc`, [['1abc', '', `${U}1abc`]]],
  ['a link with ?pwd=', `链接: ${U}1abc?pwd=x9Z1 `, [['1abc', 'x9Z1', `链接: ${U}1abc?pwd=x9Z1`]]],
  ['the plain http scheme', `http://pan.baidu.com/s/1a_b-c`, [['1a_b-c', '', 'http://pan.baidu.com/s/1a_b-c']]],
  ['a label code behind the link', `${U}1abc 提取码: k3j9`, [['1abc', 'k3j9', `${U}1abc 提取码: k3j9`]]],
  ['the full-width colon and no space', `${U}1abc 提取码：k3j9`, [['1abc', 'k3j9', `${U}1abc 提取码：k3j9`]]],
  ['?pwd= beats the label', `${U}1abc?pwd=aaaa 提取码: bbbb`, [['1abc', 'aaaa', `${U}1abc?pwd=aaaa 提取码: bbbb`]]],
  [
    'one label code serves every link of its line',
    `${U}1a ${U}1b?pwd=bbbb ${U}1c 提取码: cccc`,
    [
      ['1a', 'cccc', `${U}1a ${U}1b?pwd=bbbb ${U}1c 提取码: cccc`],
      ['1b', 'bbbb', `${U}1a ${U}1b?pwd=bbbb ${U}1c 提取码: cccc`],
      ['1c', 'cccc', `${U}1a ${U}1b?pwd=bbbb ${U}1c 提取码: cccc`],
    ],
  ],
  ['the first label of a line wins', `${U}1a 提取码: one1 提取码: two2`, [['1a', 'one1', `${U}1a 提取码: one1 提取码: two2`]]],
  ['a code on the next line', `${U}1abc\n提取码：k3j9`, [['1abc', 'k3j9', `${U}1abc`]]],
  ['a code two lines below is not used', `${U}1abc\n\n提取码：k3j9`, [['1abc', '', `${U}1abc`]]],
  [
    'the next-line code goes to the first link only',
    `${U}1a ${U}1b\n提取码: k3j9`,
    [
      ['1a', 'k3j9', `${U}1a ${U}1b`],
      ['1b', '', `${U}1a ${U}1b`],
    ],
  ],
  ['the next-line code never replaces a code', `${U}1a?pwd=keep\n提取码: lost`, [['1a', 'keep', `${U}1a?pwd=keep`]]],
  [
    'a line with a link and a label is never a code line',
    `${U}1a\n提取码: k3j9 ${U}1b`,
    [
      ['1a', '', `${U}1a`],
      ['1b', 'k3j9', `提取码: k3j9 ${U}1b`],
    ],
  ],
  [
    'a duplicate keeps its first occurrence',
    `${U}1a 提取码: one1\n${U}1a?pwd=two2\n${U}1b`,
    [
      ['1a', 'one1', `${U}1a 提取码: one1`],
      ['1b', '', `${U}1b`],
    ],
  ],
  ['a duplicate earlier in the same line', `${U}1a?pwd=aaaa ${U}1a?pwd=bbbb`, [['1a', 'aaaa', `${U}1a?pwd=aaaa ${U}1a?pwd=bbbb`]]],
  [
    'the next-line code reaches a duplicate through its first entry',
    `${U}1a\n${U}1b ${U}1a\n提取码: k3j9`,
    [
      ['1a', '', `${U}1a`],
      ['1b', 'k3j9', `${U}1b ${U}1a`],
    ],
  ],
  ['an upper-case host is not a link', `https://PAN.BAIDU.COM/s/1abc`, []],
  ['a link without /s/ is not a link', `${'https://pan.baidu.com/share/init?surl=abc'}`, []],
  ['another host is not a link', `https://pan.example.com/s/1abc`, []],
  ['?pwd= with no code gives no code', `${U}1abc?pwd=&x 提取码: k3j9`, [['1abc', 'k3j9', `${U}1abc?pwd=&x 提取码: k3j9`]]],
  ['a label without a colon gives no code', `${U}1abc 提取码 k3j9`, [['1abc', '', `${U}1abc 提取码 k3j9`]]],
  [
    'Windows line ends',
    `${U}1a 提取码: aaaa\r\n${U}1b\r\n提取码: bbbb\r\n`,
    [
      ['1a', 'aaaa', `${U}1a 提取码: aaaa`],
      ['1b', 'bbbb', `${U}1b`],
    ],
  ],
  ['a promotional text', `🔥资源合集🔥 戳这里→${U}1Xy_z-9看全部！提取码：ab12 速存`, [['1Xy_z-9', 'ab12', `🔥资源合集🔥 戳这里→${U}1Xy_z-9看全部！提取码：ab12 速存`]]],
  ['a label cut by a line feed gives no code', `${U}1a 提取码:\nk3j9`, [['1a', '', `${U}1a 提取码:`]]],
  ['a label cut by a line feed, then a code line', `${U}1a 提取码:\n提取码: k3j9`, [['1a', 'k3j9', `${U}1a 提取码:`]]],
  ['a label word without a code, then a label', `${U}1a 提取码 提取码：k3j9`, [['1a', 'k3j9', `${U}1a 提取码 提取码：k3j9`]]],
  ['a line separator is not a line end', `${U}1a\u2028提取码: k3j9`, [['1a', 'k3j9', `${U}1a\u2028提取码: k3j9`]]],
  ['a code on the line above is not used', `提取码: k3j9\n${U}1a`, [['1a', '', `${U}1a`]]],
  [
    'a label lines ahead serves its own line',
    `${U}1a\n说明\n${U}1b 提取码: k3j9`,
    [
      ['1a', '', `${U}1a`],
      ['1b', 'k3j9', `${U}1b 提取码: k3j9`],
    ],
  ],
  [
    'a code line reaches only the link line right above it',
    `${U}1a\n\n${U}1b\n提取码: k3j9`,
    [
      ['1a', '', `${U}1a`],
      ['1b', 'k3j9', `${U}1b`],
    ],
  ],
  [
    'surls alike in their last characters are two links',
    `${U}1aSameTail8 ${U}1bSameTail8 ${U}SameTail8`,
    [
      ['1aSameTail8', '', `${U}1aSameTail8 ${U}1bSameTail8 ${U}SameTail8`],
      ['1bSameTail8', '', `${U}1aSameTail8 ${U}1bSameTail8 ${U}SameTail8`],
      ['SameTail8', '', `${U}1aSameTail8 ${U}1bSameTail8 ${U}SameTail8`],
    ],
  ],
  [
    'a link several lines below the last',
    `${U}1a\n一\n二\n${U}1b 提取码: k3j9`,
    [
      ['1a', '', `${U}1a`],
      ['1b', 'k3j9', `${U}1b 提取码: k3j9`],
    ],
  ],
  [
    'a code line, then lines, then a link',
    `${U}1a\n提取码: aaaa\n一\n二\n${U}1b`,
    [
      ['1a', 'aaaa', `${U}1a`],
      ['1b', '', `${U}1b`],
    ],
  ],
  ['raw_url is trimmed of any white space', `\u3000\t${U}1a \u00a0\ufeff\r\n`, [['1a', '', `${U}1a`]]],
  ['a link without its scheme', `看这个 pan.baidu.com/s/1demoJuji?pwd=x1y2`, [['1demoJuji', 'x1y2', '看这个 pan.baidu.com/s/1demoJuji?pwd=x1y2']]],
  ['text without a link', '提取码: abcd\n没有链接', []],
  ['empty text', '', []],
];

describe('parseBaiduShareLinks', () => {
  it.each(rows)('%s', (_name, text, expected) => {
    expect(parseBaiduShareLinks(text)).toEqual(expected.map(([surl, pwd, raw_url]) => ({ surl, pwd, raw_url })));
  });

  it('keeps the first of each surl in a long paste', () => {
    const surls = Array.from({ length: 6000 }, (_, i) => `1${i.toString(36)}x${i % 97}`);
    const text = [...surls, ...[...surls].reverse()].map((surl, i) => `${U}${surl}?pwd=p${i}`).join('\n');
    const links = parseBaiduShareLinks(text);
    expect(links.map((link) => link.surl)).toEqual(surls);
    expect(links.map((link) => link.pwd)).toEqual(surls.map((_, i) => `p${i}`));
  });

  it('keeps every link of a paste of scheme-less links only', () => {
    const text = Array.from({ length: 500 }, (_, i) => `pan.baidu.com/s/${i.toString(36)}`).join('\n');
    expect(parseBaiduShareLinks(text)).toHaveLength(500);
  });

  it.each([
    ['two lines, one link twice with two codes', `${U}1a?pwd=aaaa\n${U}1b\n${U}1a?pwd=bbbb`, 2,
      '已解析 2 个分享链接，忽略 1 个重复的链接（同一链接只保留第一次出现及其提取码）'],
    ['no repetition', `${U}1a\n${U}1b`, 2, '已解析 2 个分享链接'],
  ])('says what a parse left out: %s', (_name, text, taken, said) => {
    expect(parseBaiduShareLinks(text)).toHaveLength(taken);
    expect(parsedLinksText(taken, countShareLinkMentions(text))).toBe(said);
  });
});
