// Reading all of an account's share records and cancelling shares in chunks,
// apart from the panel so that their rules can be tested on their own.
import { readEveryPage } from '../../drive/readEveryPage';
import type { ShareCancelResponse, ShareRecordItem, ShareRecordResponse } from './shareApi';

export const RECORDS_PER_PAGE = 100;
export const MAX_RECORD_PAGES = 100;
export const CANCEL_CHUNK = 100;

export type RecordsLoad =
  | { kind: 'superseded' }
  // Every page read (or the first 100 pages); `capped` when more were left.
  | { kind: 'done'; records: ShareRecordItem[]; capped: boolean }
  // The drive answered an errno: the pages read before it.
  | { kind: 'errno'; records: ShareRecordItem[]; errno: number }
  | { kind: 'failed'; error: unknown };

// Reads page after page, through the one paging rule, until an empty page, the
// last one or page 100. Stops before its next page when `isCurrent` says a
// newer load took over.
export async function loadAllRecords(fetchPage: (page: number) => Promise<ShareRecordResponse>,
  isCurrent: () => boolean): Promise<RecordsLoad> {
  try {
    const listing = await readEveryPage<ShareRecordItem>({
      readPage: async (page) => {
        const answer = await fetchPage(page);
        return { errno: answer.errno, entries: answer.list ?? [], more: answer.nextpage > 0 };
      },
      idOf: (record) => record.shareId,
      maxPages: MAX_RECORD_PAGES,
      isCurrent,
    });
    if (listing.end === 'superseded') return { kind: 'superseded' };
    if (listing.end === 'refused') return { kind: 'errno', records: listing.entries, errno: listing.errno };
    return { kind: 'done', records: listing.entries, capped: listing.end === 'capped' };
  } catch (error) {
    return { kind: 'failed', error };
  }
}

export interface CancelOutcome {
  succeeded: number;
  failed: number;
  // The run ended early: an expired session (the notice is shown) or a refused call.
  ended: 'completed' | 'expired' | { error: unknown };
}

// Sends the ids in chunks of 100, one after another. `onErrno` answers true
// when an errno means the session expired, which ends the run.
export async function cancelInChunks(ids: number[], send: (chunk: number[]) => Promise<ShareCancelResponse>,
  onErrno: (errno: number) => boolean): Promise<CancelOutcome> {
  let succeeded = 0;
  let failed = 0;
  for (let start = 0; start < ids.length; start += CANCEL_CHUNK) {
    const chunk = ids.slice(start, start + CANCEL_CHUNK);
    let answer: ShareCancelResponse;
    try {
      answer = await send(chunk);
    } catch (error) {
      return { succeeded, failed, ended: { error } };
    }
    if (answer.errno === 0) {
      succeeded += chunk.length;
      continue;
    }
    failed += chunk.length;
    if (onErrno(answer.errno)) return { succeeded, failed, ended: 'expired' };
  }
  return { succeeded, failed, ended: 'completed' };
}

// The closing message of a run that went through all its chunks.
export function cancelSummary({ succeeded, failed }: CancelOutcome): { level: 'warning' | 'success'; text: string } {
  return failed > 0
    ? { level: 'warning', text: `已取消 ${succeeded} 个分享，${failed} 个失败` }
    : { level: 'success', text: `已取消 ${succeeded} 个分享` };
}
