import { describe, expect, it } from 'vitest';
import { fitTags, lastSegment, parsePathList, safeDecode } from './folderTags';

describe('fitTags', () => {
  it.each([
    ['no paths', 300, 0, { shown: 0, tagWidth: 0 }],
    ['one path, wide cell', 300, 1, { shown: 1, tagWidth: 150 }],
    ['one path, narrow cell', 100, 1, { shown: 1, tagWidth: 90 }],
    // 3 tags in 300 px: (300 - 8) / 3 = 97.
    ['all fit', 300, 3, { shown: 3, tagWidth: 97 }],
    ['all fit, capped', 500, 2, { shown: 2, tagWidth: 120 }],
    // 5 in 200: 5 → 32, 4 → (200-12-29)/4 = 39, 3 → (200-8-29)/3 = 54.
    ['some hidden', 200, 5, { shown: 3, tagWidth: 54 }],
    // 2 in 100: 2 → 48; 1 → (100-29) = 71.
    ['one with a counter', 100, 2, { shown: 1, tagWidth: 71 }],
    ['nothing fits', 60, 4, { shown: 1, tagWidth: 50 }],
  ])('%s', (_, width, count, fit) => {
    expect(fitTags(width, count)).toEqual(fit);
  });
});

describe('folder names', () => {
  it.each([
    ['/a/b', 'b'], ['/a/b///', 'b'], ['/', '/'], ['', '/'], ['电影', '电影'],
  ])('lastSegment(%j)', (path, segment) => {
    expect(lastSegment(path)).toBe(segment);
  });

  it.each([
    ['%E7%94%B5%E5%BD%B1', '电影'], ['100%', '100%'], ['a%zz', 'a%zz'], ['plain', 'plain'],
  ])('safeDecode(%j)', (text, decoded) => {
    expect(safeDecode(text)).toBe(decoded);
  });

  it.each([
    ['["/a","/b"]', ['/a', '/b']], ['[]', []], ['not json', null], ['{"a":1}', null], ['[1]', null], [null, null],
  ])('parsePathList(%j)', (text, list) => {
    expect(parsePathList(text)).toEqual(list);
  });
});
