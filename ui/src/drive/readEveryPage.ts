// The one way the interface reads every entry of a listing that comes in
// pages: the next page is asked while a page comes back full or the drive says
// it has more, and only while a page brings entries not seen yet, so a drive
// that answers the same page again or keeps saying "more" still ends. A
// refused page ends it with its errno and the entries before it; `isCurrent`
// turning false (the listing was started afresh) ends it too.
export interface ListingPage<Entry> { errno: number; entries: Entry[]; more?: boolean }

export async function readEveryPage<Entry>({ readPage, idOf, pageSize, isCurrent = () => true }: {
  readPage: (page: number) => Promise<ListingPage<Entry>>;
  idOf: (entry: Entry) => string | number;
  pageSize: number;
  isCurrent?: () => boolean;
}): Promise<{ errno: number; entries: Entry[] }> {
  const entries: Entry[] = [];
  const seen = new Set<string | number>();
  for (let page = 1; ; page++) {
    const answer = await readPage(page);
    if (answer.errno !== 0) return { errno: answer.errno, entries };
    const fresh = answer.entries.filter((entry) => !seen.has(idOf(entry)));
    for (const entry of fresh) seen.add(idOf(entry));
    entries.push(...fresh);
    const more = answer.entries.length >= pageSize || answer.more === true;
    if (!more || fresh.length === 0 || !isCurrent()) return { errno: 0, entries };
  }
}
