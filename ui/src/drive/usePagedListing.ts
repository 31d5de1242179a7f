// One folder's listing with "加载更多": the first page as the drive gives it,
// then, while a page comes back full, the next page appended without the
// entries already shown. A listing belongs to the folder (and account) it was
// read from: a later page goes only to the folder it was asked for, a listing
// superseded by a newer one (another folder, account or refresh) is ignored
// when it answers, and a newly opened folder whose first page fails shows
// nothing of the folder before it.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DriveAccount, FileItem } from '../types/drive';
import { fileApi, LISTING_PAGE_SIZE } from './fileApi';
import { useBusy } from '../common/useBusy';

export type ListingFailure = { errno: number } | { error: unknown };

interface Listing { owner: string; entries: FileItem[]; page: number; more: boolean }

const ownerOf = (bduss: string, dir: string) => `${bduss}\n${dir}`;
const empty = (owner: string): Listing => ({ owner, entries: [], page: 1, more: false });

export function usePagedListing({ account, dir, refresh = 0, onFailure }: {
  account: DriveAccount; dir: string; refresh?: number;
  onFailure: (failure: ListingFailure, firstPage: boolean) => void;
}) {
  // A listing belongs to a sign-in, not to the value that carries it: a fresh
  // copy of the same account (a new name or photo) keeps what is shown.
  const { bduss, stoken } = account;
  const [listing, setListing] = useState<Listing>(() => empty(''));
  const [loading, whileLoading, dropLoading] = useBusy();
  const [loadingMore, whileLoadingMore, dropMore] = useBusy();
  const moreInFlight = useRef(false);
  const failure = useRef(onFailure);
  failure.current = onFailure;

  useEffect(() => {
    dropLoading();
    dropMore();
    moreInFlight.current = false;
    if (!dir) return;
    const owner = ownerOf(bduss, dir);
    // Rows of another folder stay only until this one answers.
    const fail = (reason: ListingFailure) => {
      setListing((shown) => (shown.owner === owner ? shown : empty(owner)));
      failure.current(reason, true);
    };
    void whileLoading(async (isCurrent) => {
      try {
        const answer = await fileApi.listFiles({ bduss, stoken }, { dir });
        if (!isCurrent()) return;
        if (answer.errno !== 0) fail({ errno: answer.errno });
        else setListing({ owner, entries: answer.list ?? [], page: 1, more: (answer.list?.length ?? 0) >= LISTING_PAGE_SIZE });
      } catch (error) {
        if (isCurrent()) fail({ error });
      }
    });
  }, [bduss, stoken, dir, refresh, whileLoading, dropLoading, dropMore]);

  const loadMore = useCallback(() => {
    const owner = ownerOf(bduss, dir);
    if (moreInFlight.current || listing.owner !== owner || !listing.more) return;
    moreInFlight.current = true;
    const next = listing.page + 1;
    void whileLoadingMore(async (isCurrent) => {
      try {
        const answer = await fileApi.listFiles({ bduss, stoken }, { dir, page: next, num: LISTING_PAGE_SIZE });
        if (!isCurrent()) return;
        if (answer.errno !== 0) { failure.current({ errno: answer.errno }, false); return; }
        const list = answer.list ?? [];
        setListing((shown) => {
          if (shown.owner !== owner) return shown;
          const seen = new Set(shown.entries.map((entry) => entry.fs_id));
          return { owner, entries: [...shown.entries, ...list.filter((entry) => !seen.has(entry.fs_id))], page: next,
            more: list.length >= LISTING_PAGE_SIZE };
        });
      } catch (error) {
        if (isCurrent()) failure.current({ error }, false);
      } finally {
        if (isCurrent()) moreInFlight.current = false;
      }
    });
  }, [bduss, stoken, dir, listing, whileLoadingMore]);

  // What is shown belongs to the folder asked for, or, while its first page is on its way, to the one before.
  const more = listing.more && listing.owner === ownerOf(bduss, dir) && !loading;
  return { entries: listing.entries, more, loading, loadingMore, loadMore };
}
