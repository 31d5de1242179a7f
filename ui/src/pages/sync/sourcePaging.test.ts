import { describe, expect, it, vi } from 'vitest';
import { DriveErrnoError, loadAllFriends, loadAllGroups, loadGroupLibraries } from './sourcePaging';

const friends = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => ({ uk: from + i, uname: `u${from + i}`, remark: '', avatar_url: null }));
const library = (msg_id: string) =>
  ({ msg_id, group_id: 'g', uk: 1, uname: 'u', nick_name: null, avatar_url: null, file_list: [] });

describe('loadAllFriends', () => {
  it('pages by 100 while the drive says there is more', async () => {
    const fetchPage = vi.fn(async (start: number) =>
      ({ errno: 0, records: friends(start, start < 200 ? 100 : 30), has_more: start < 200 ? 1 : 0 }));
    expect(await loadAllFriends(fetchPage)).toHaveLength(230);
    expect(fetchPage.mock.calls).toEqual([[0, 100], [100, 100], [200, 100]]);
  });

  it.each([
    ['an empty page', () => ({ errno: 0, records: [], has_more: 1 }), 1],
    ['100 pages', (start: number) => ({ errno: 0, records: friends(start, 100), has_more: 1 }), 100],
    ['the same page again', () => ({ errno: 0, records: friends(0, 100), has_more: 1 }), 2],
  ])('stops on %s', async (_, answer, calls) => {
    const fetchPage = vi.fn(async (start: number) => answer(start));
    await loadAllFriends(fetchPage);
    expect(fetchPage).toHaveBeenCalledTimes(calls);
  });

  it('ends with the errno of a refused page', async () => {
    const failure = await loadAllFriends(async () => ({ errno: -6, records: [], has_more: 0 })).catch((e) => e);
    expect(failure).toBeInstanceOf(DriveErrnoError);
    expect(failure.errno).toBe(-6);
    expect(failure.message).toBe('获取好友列表失败: errno=-6');
  });
});

describe('loadAllGroups', () => {
  it('pages while start + 100 is below the count', async () => {
    const fetchPage = vi.fn(async (start: number) =>
      ({ errno: 0, records: Array.from({ length: start < 200 ? 100 : 50 }, (_, i) => ({ gid: `${start + i}`, name: 'g' })),
        count: 250 }));
    expect(await loadAllGroups(fetchPage)).toHaveLength(250);
    expect(fetchPage.mock.calls.map(([start]) => start)).toEqual([0, 100, 200]);
  });

  it('stops after 100 pages when the count never ends', async () => {
    const fetchPage = vi.fn(async (start: number) => ({ errno: 0, records: [{ gid: `${start}`, name: 'g' }], count: 1e9 }));
    expect(await loadAllGroups(fetchPage)).toHaveLength(100);
    expect(fetchPage).toHaveBeenCalledTimes(100);
  });

  it('keeps each group once when the drive answers the same page again', async () => {
    const fetchPage = vi.fn(async () => ({ errno: 0, records: [{ gid: '1', name: 'g' }], count: 1e9 }));
    expect(await loadAllGroups(fetchPage)).toHaveLength(1);
    expect(fetchPage).toHaveBeenCalledTimes(2);
  });
});

describe('loadGroupLibraries', () => {
  it('ends when a page adds no new library, without repeats', async () => {
    const fetchPage = vi.fn(async () => ({ errno: 0, records: { msg_count: 2, msg_list: [library('m1'), library('m2')] },
      has_more: 1 }));
    expect((await loadGroupLibraries(fetchPage)).map((l) => l.msg_id)).toEqual(['m1', 'm2']);
    expect(fetchPage).toHaveBeenCalledTimes(2);
    expect(fetchPage.mock.calls[0]).toEqual([50]);
  });

  it('makes at most 20 calls', async () => {
    let n = 0;
    const fetchPage = vi.fn(async () => ({ errno: 0, records: { msg_count: 0, msg_list: [library(`m${n++}`)] }, has_more: 1 }));
    expect(await loadGroupLibraries(fetchPage)).toHaveLength(20);
    expect(fetchPage).toHaveBeenCalledTimes(20);
  });

  it('stops when the drive has no more, and reports a refusal', async () => {
    const once = vi.fn(async () => ({ errno: 0, records: { msg_count: 1, msg_list: [library('m1')] }, has_more: 0 }));
    await loadGroupLibraries(once);
    expect(once).toHaveBeenCalledOnce();
    const failure = await loadGroupLibraries(async () => ({ errno: 2, records: { msg_count: 0, msg_list: [] }, has_more: 0 }))
      .catch((e) => e);
    expect(failure.message).toBe('获取群组文件库失败: errno=2');
  });
});
