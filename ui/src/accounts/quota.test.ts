import { describe, expect, it } from 'vitest';
import { formatBytes, invalidAccountInfo, usagePercent } from './quota';
import { accountStatus, chooseCurrent, currentChanged, mergeInfos } from './selection';
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';

function account(uk: number): BaiduAccount {
  return { uk, username: `u${uk}`, photo: null, bduss: `b${uk}`, stoken: `s${uk}`, last_login_at: 0, created_at: 0, updated_at: 0, is_active: 1 };
}

function info(used: number, total: number, is_valid = true): BaiduAccountInfo {
  return { ...invalidAccountInfo(account(1)), used, total, is_valid };
}

describe('quota', () => {
  it.each([
    [0, '0 B'],
    [NaN, '0 B'],
    [1, '1 B'],
    [10, '10 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1024 ** 3, '1 GB'],
    [100 * 1024 ** 3, '100 GB'],
    [2.5 * 1024 ** 4, '2.5 TB'],
    [1024 ** 5, '1024 TB'],
    [3 * 1024 ** 6, '3145728 TB'],
  ])('formats %d bytes as %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [0, 0, 0],
    [95, 100, 95],
    [905, 1000, 91],
    [895, 1000, 90],
    [1, 200, 1],
  ])('used %d of %d is %d %%', (used, total, percent) => {
    expect(usagePercent(info(used, total))).toBe(percent);
  });

  it('marks status by the information', () => {
    expect(accountStatus(undefined).text).toBe('检测中');
    expect(accountStatus(info(0, 1)).text).toBe('已登录');
    expect(accountStatus(info(0, 1, false)).text).toBe('已失效');
  });

  it('gives a refused account a placeholder from its row, with no quota', () => {
    expect(invalidAccountInfo(account(7))).toEqual({
      uk: 7, username: 'u7', photo: null, bduss: 'b7', stoken: 's7', is_vip: 0, is_svip: 0, used: 0, total: 0, is_valid: false,
    });
  });
});

describe('selection', () => {
  it.each([
    ['keeps the current account when still listed, even second', 2, [1, 2], 2],
    ['takes the first when the current one left', 3, [1, 2], 1],
    ['takes the first when none is current', null, [4, 5], 4],
    ['has none when the list is empty', 1, [], null],
    ['takes the remembered one at a start', null, [1, 2], 2, 2],
    ['keeps the current one over the remembered one', 1, [1, 2], 1, 2],
    ['takes the first when the remembered one left', null, [1, 2], 1, 3],
  ])('%s', (_, current, list, expected, remembered: number | null = null) => {
    const chosen = chooseCurrent(current === null ? null : account(current), list.map(account), remembered);
    expect(chosen?.uk ?? null).toBe(expected);
  });

  it.each([
    ['the same row', {}, false],
    ['new cookies of a new sign-in', { bduss: 'new', stoken: 'new' }, true],
    ['a new name', { username: '新名字' }, true],
    ['another account', { uk: 2 }, true],
  ])('makes the row current again for %s: %s', (_, change, expected) => {
    expect(currentChanged(account(1), { ...account(1), ...change })).toBe(expected);
  });

  it('keeps information of accounts that left the list', () => {
    const before = new Map([[9, info(1, 2)]]);
    const after = mergeInfos(before, [info(3, 4)], [1]);
    expect([...after.keys()].sort()).toEqual([1, 9]);
    expect(before.size).toBe(1);
  });
});
