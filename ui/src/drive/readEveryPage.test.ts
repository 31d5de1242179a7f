import { describe, expect, it } from 'vitest';
import { readEveryPage, type ListingPage } from './readEveryPage';

type Entry = { id: number };
const ids = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ id: from + i }));

// Each row: the pages the drive gives (page n is pages[n - 1], past the end an empty page), then what is read.
type Row = [name: string, pages: ListingPage<Entry>[], asked: number, result: { errno: number; count: number }];

const rows: Row[] = [
  ['full pages until a short one', [{ errno: 0, entries: ids(0, 3) }, { errno: 0, entries: ids(3, 3) },
    { errno: 0, entries: ids(6, 1) }], 3, { errno: 0, count: 7 }],
  ['a short page that says there is more', [{ errno: 0, entries: ids(0, 2), more: true },
    { errno: 0, entries: ids(2, 1) }], 2, { errno: 0, count: 3 }],
  ['a drive that keeps saying there is more', [{ errno: 0, entries: ids(0, 3), more: true },
    { errno: 0, entries: [], more: true }], 2, { errno: 0, count: 3 }],
  ['a drive that answers the same page again', [{ errno: 0, entries: ids(0, 3) }, { errno: 0, entries: ids(0, 3) }],
    2, { errno: 0, count: 3 }],
  ['a refused later page', [{ errno: 0, entries: ids(0, 3) }, { errno: -6, entries: [] }], 2, { errno: -6, count: 3 }],
];

describe('readEveryPage', () => {
  it.each(rows)('%s', async (_name, pages, asked, result) => {
    const readPages: number[] = [];
    const answer = await readEveryPage<Entry>({
      readPage: async (page) => { readPages.push(page); return pages[page - 1] ?? { errno: 0, entries: [] }; },
      idOf: (entry) => entry.id,
      pageSize: 3,
    });
    expect(readPages).toEqual(Array.from({ length: asked }, (_, i) => i + 1));
    expect({ errno: answer.errno, count: answer.entries.length }).toEqual(result);
    expect(answer.entries.map((entry) => entry.id)).toEqual(Array.from({ length: result.count }, (_, i) => i));
  });

  it('ends capped at maxPages when the drive never stops bringing new entries', async () => {
    const answer = await readEveryPage<Entry>({
      readPage: async (page) => ({ errno: 0, entries: ids(page * 3, 3), more: true }),
      idOf: (entry) => entry.id,
      maxPages: 4,
    });
    expect(answer).toMatchObject({ errno: 0, end: 'capped' });
    expect(answer.entries).toHaveLength(12);
  });

  it('stops after the page in flight once the listing is no longer current', async () => {
    let current = true;
    const readPages: number[] = [];
    await readEveryPage<Entry>({
      readPage: async (page) => { readPages.push(page); current = false; return { errno: 0, entries: ids(page * 3, 3) }; },
      idOf: (entry) => entry.id,
      pageSize: 3,
      isCurrent: () => current,
    });
    expect(readPages).toEqual([1]);
  });
});
