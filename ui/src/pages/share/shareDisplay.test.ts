import { describe, expect, it } from 'vitest';
import type { ShareRecordItem } from './shareApi';
import { parentFolder, validityLeft, validityText } from './shareDisplay';

const NOW = 1_800_000_000;
const share = (extra: Partial<ShareRecordItem>) => ({ status: 0, expiredType: 0, expiredTime: 0, ...extra } as ShareRecordItem);

describe('share validity', () => {
  it.each([[1, '永久'], [0, '有效期内'], [-1, '已过期'], [7, '7']])('expiredType %d reads %s', (type, text) => {
    expect(validityText(type)).toBe(text);
  });

  it.each([
    ['seven days ahead', share({ expiredTime: NOW + 7 * 86_400 }), '剩 7 天'],
    ['a minute short of seven days', share({ expiredTime: NOW + 7 * 86_400 - 60 }), '剩 7 天'],
    ['an hour ahead', share({ expiredTime: NOW + 3600 }), '剩 1 天'],
    ['just past its end, not yet marked expired', share({ expiredTime: NOW - 1 }), '即将过期'],
  ])('%s', (_, record, left) => {
    const shown = validityLeft(record, NOW);
    expect(shown?.left).toBe(left);
    expect(shown?.until).toMatch(/^到期时间: \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
  });

  it.each([
    ['permanent', share({ expiredType: 1, expiredTime: 0 })],
    ['expired', share({ expiredType: -1, expiredTime: NOW - 86_400 })],
    ['cancelled', share({ status: 1, expiredTime: NOW + 86_400 })],
    ['no known end', share({ expiredTime: 0 })],
  ])('%s: nothing left to tell', (_, record) => expect(validityLeft(record, NOW)).toBeNull());
});

it.each([
  ['/资料/说明.txt', '/资料'], ['/说明.txt', '/'], ['/a/b/c/', '/a/b'], ['', ''], ['无斜杠', '/'],
])('the folder of %s is %s', (path, folder) => expect(parentFolder(path)).toBe(folder));
