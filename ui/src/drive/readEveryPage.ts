// The one way the interface reads every entry of a listing that comes in
// pages: the next page is asked while the drive says it has more (or, given a
// page size, while a page comes back full), and only while a page brings
// entries not seen yet, so a drive that answers the same page again or keeps
// saying "more" still ends. A refused page ends it with its errno and the
// entries before it; `isCurrent` turning false (the listing was started
// afresh) ends it after the page in flight; `maxPages` bounds a drive that
// never stops bringing new entries.
export interface ListingPage<Entry> { errno: number; entries: Entry[]; more?: boolean }

export type ListingEnd = 'complete' | 'refused' | 'superseded' | 'capped';

export interface Listing<Entry> { errno: number; entries: Entry[]; end: ListingEnd }

export const MAX_LISTING_PAGES = 10_000;

export async function readEveryPage<Entry>({ readPage, idOf, pageSize, maxPages = MAX_LISTING_PAGES,
  isCurrent = () => true }: {
  readPage: (page: number) => Promise<ListingPage<Entry>>;
  idOf: (entry: Entry) => string | number;
  pageSize?: number;
  maxPages?: number;
  isCurrent?: () => boolean;
}): Promise<Listing<Entry>> {
  const entries: Entry[] = [];
  const seen = new Set<string | number>();
  for (let page = 1; ; page++) {
    const answer = await readPage(page);
    if (answer.errno !== 0) return { errno: answer.errno, entries, end: 'refused' };
    const fresh = answer.entries.filter((entry) => !seen.has(idOf(entry)));
    for (const entry of fresh) seen.add(idOf(entry));
    entries.push(...fresh);
    const more = answer.more === true || (pageSize !== undefined && answer.entries.length >= pageSize);
    if (!more || fresh.length === 0) return { errno: 0, entries, end: 'complete' };
    if (!isCurrent()) return { errno: 0, entries, end: 'superseded' };
    if (page >= maxPages) return { errno: 0, entries, end: 'capped' };
  }
}
