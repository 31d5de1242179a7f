// One folder's listing with "加载更多": the first page as the drive gives it,
// then, while a page comes back full, the next page appended without the
// entries already shown. A listing superseded by a newer one (another folder,
// account or refresh) is ignored entirely when it answers.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { FileItem } from '../types/drive';
import { fileApi, LISTING_PAGE_SIZE } from './fileApi';

export type ListingFailure = { errno: number } | { error: unknown };

interface Listing { entries: FileItem[]; page: number; more: boolean }

export function usePagedListing({ bduss, stoken, dir, refresh = 0, onFailure }: {
  bduss: string; stoken: string; dir: string; refresh?: number;
  onFailure: (failure: ListingFailure, firstPage: boolean) => void;
}) {
  const [listing, setListing] = useState<Listing>({ entries: [], page: 1, more: false });
  const [loading, setLoading] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const generation = useRef(0);
  const failure = useRef(onFailure);
  failure.current = onFailure;

  useEffect(() => {
    const current = ++generation.current;
    if (!dir) return;
    setLoading(true);
    setLoadingMore(false);
    fileApi.listFiles(bduss, stoken, dir)
      .then((answer) => {
        if (current !== generation.current) return;
        if (answer.errno !== 0) failure.current({ errno: answer.errno }, true);
        else setListing({ entries: answer.list ?? [], page: 1, more: (answer.list?.length ?? 0) >= LISTING_PAGE_SIZE });
      })
      .catch((error) => { if (current === generation.current) failure.current({ error }, true); })
      .finally(() => { if (current === generation.current) setLoading(false); });
  }, [bduss, stoken, dir, refresh]);

  const loadMore = useCallback(() => {
    const current = generation.current;
    const next = listing.page + 1;
    setLoadingMore(true);
    fileApi.listFiles(bduss, stoken, dir, next, LISTING_PAGE_SIZE)
      .then((answer) => {
        if (current !== generation.current) return;
        if (answer.errno !== 0) { failure.current({ errno: answer.errno }, false); return; }
        const list = answer.list ?? [];
        setListing((shown) => {
          const seen = new Set(shown.entries.map((entry) => entry.fs_id));
          return { entries: [...shown.entries, ...list.filter((entry) => !seen.has(entry.fs_id))], page: next,
            more: list.length >= LISTING_PAGE_SIZE };
        });
      })
      .catch((error) => { if (current === generation.current) failure.current({ error }, false); })
      .finally(() => { if (current === generation.current) setLoadingMore(false); });
  }, [bduss, stoken, dir, listing.page]);

  const clear = useCallback(() => setListing({ entries: [], page: 1, more: false }), []);
  return { entries: listing.entries, more: listing.more, loading, loadingMore, loadMore, clear };
}
