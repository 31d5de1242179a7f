import { describe, expect, it, vi } from 'vitest';
import type { ShareRecordItem, ShareRecordResponse } from './shareApi';
import { cancelInChunks, cancelSummary, loadAllRecords, MAX_RECORD_PAGES } from './shareRecords';

const record = (shareId: number) => ({ shareId } as ShareRecordItem);
const page = (ids: number[], nextpage: number, errno = 0): ShareRecordResponse =>
  ({ errno, count: 0, list: ids.map(record), nextpage });

// Each page waits until the test answers it.
function handPages() {
  const waiting: ((answer: ShareRecordResponse) => void)[] = [];
  const fetchPage = vi.fn(() => new Promise<ShareRecordResponse>((resolve) => waiting.push(resolve)));
  const answer = async (response: ShareRecordResponse) => {
    waiting.shift()!(response);
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { fetchPage, answer };
}

describe('loading the share records', () => {
  it('a load superseded by a newer one stops before its next page', async () => {
    const { fetchPage, answer } = handPages();
    let generation = 1;
    const older = loadAllRecords(fetchPage, () => generation === 1);
    generation = 2;
    await answer(page([1, 2], 2));
    expect(await older).toEqual({ kind: 'superseded' });
    expect(fetchPage).toHaveBeenCalledTimes(1);
  });

  it('an errno on page 2 keeps the first page', async () => {
    const { fetchPage, answer } = handPages();
    const load = loadAllRecords(fetchPage, () => true);
    await answer(page([1, 2], 2));
    await answer(page([], 0, -6));
    expect(await load).toEqual({ kind: 'errno', errno: -6, records: [record(1), record(2)] });
    expect(fetchPage.mock.calls).toEqual([[1], [2]]);
  });

  it.each([
    ['an empty page although the drive says there is more', [page([1], 2), page([], 3)], false, 2],
    ['the last page', [page([1], 2), page([2], 0)], false, 2],
    ['the same page again', [page([1, 2], 2), page([1, 2], 3)], false, 2],
  ])('stops at %s', async (_, pages, capped, asked) => {
    const fetchPage = vi.fn(async (n: number) => pages[n - 1]);
    const load = await loadAllRecords(fetchPage, () => true);
    expect(load).toMatchObject({ kind: 'done', capped });
    expect(fetchPage).toHaveBeenCalledTimes(asked);
  });

  it(`stops after ${MAX_RECORD_PAGES} pages of a drive that always has more`, async () => {
    const fetchPage = vi.fn(async (n: number) => page(Array.from({ length: 100 }, (_, i) => n * 1000 + i), n + 1));
    const load = await loadAllRecords(fetchPage, () => true);
    expect(load).toMatchObject({ kind: 'done', capped: true });
    expect(load.kind === 'done' && load.records.length).toBe(10_000);
    expect(fetchPage).toHaveBeenCalledTimes(MAX_RECORD_PAGES);
  });

  it('a refused page is the failure of the load', async () => {
    const load = await loadAllRecords(async () => { throw 'SESSION_EXPIRED: x'; }, () => true);
    expect(load).toEqual({ kind: 'failed', error: 'SESSION_EXPIRED: x' });
  });
});

describe('cancelling in chunks', () => {
  const ids = Array.from({ length: 250 }, (_, i) => i + 1);

  it('sends 100, 100 and 50; an errno on the second counts its 100 as failed and goes on', async () => {
    const send = vi.fn(async (chunk: number[]) => ({ errno: chunk[0] === 101 ? 2 : 0 }));
    const onErrno = vi.fn(() => false);
    const outcome = await cancelInChunks(ids, send, onErrno);
    expect(outcome).toEqual({ succeeded: 150, failed: 100, ended: 'completed' });
    expect(cancelSummary(outcome)).toEqual({ level: 'warning', text: '已取消 150 个分享，100 个失败' });
    expect(cancelSummary({ succeeded: 3, failed: 0, ended: 'completed' })).toEqual({ level: 'success', text: '已取消 3 个分享' });
    expect(send.mock.calls.map(([chunk]) => chunk.length)).toEqual([100, 100, 50]);
    expect(send.mock.calls[2][0][0]).toBe(201);
    expect(onErrno.mock.calls).toEqual([[2]]);
  });

  it('an expired session stops the run with the rest unsent', async () => {
    const send = vi.fn(async () => ({ errno: -6 }));
    expect(await cancelInChunks(ids, send, (errno) => errno === -6)).toEqual(
      { succeeded: 0, failed: 100, ended: 'expired' });
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('a refused call ends the run', async () => {
    const send = vi.fn().mockResolvedValueOnce({ errno: 0 }).mockRejectedValueOnce('网络错误');
    expect(await cancelInChunks(ids, send, () => false)).toEqual(
      { succeeded: 100, failed: 0, ended: { error: '网络错误' } });
  });
});
