// Loading the whole friend, group and group-library lists and shared folders
// page by page, with an end even when the drive keeps saying there is more.
import { readEveryPage } from '../../drive/readEveryPage';
import type { BaiduFriend, BaiduGroup, FriendListResponse, GroupLibrary, GroupLibraryResponse,
  GroupListResponse, SharedFileEntry } from './types';

export const PAGE_SIZE = 100;
export const MAX_LIST_PAGES = 100;
export const LIBRARY_PAGE_SIZE = 50;
export const SHARED_FOLDER_PAGE = 100;
export const MAX_LIBRARY_CALLS = 20;

// A drive answer with an errno other than 0; -6 means the cookies expired.
export class DriveErrnoError extends Error {
  constructor(readonly errno: number, prefix: string) {
    super(`${prefix}: errno=${errno}`);
  }
}

interface ListPage<T> { errno: number; records?: T[] }

// Offset pages of 100, through the one paging rule, while `more` says so; a
// refused page throws its errno.
async function loadOffsetPages<T, P extends ListPage<T>>(fetchPage: (start: number, limit: number) => Promise<P>,
  failure: string, more: (answer: P, start: number) => boolean, idOf: (item: T) => string | number): Promise<T[]> {
  const listing = await readEveryPage<T>({
    readPage: async (page) => {
      const start = (page - 1) * PAGE_SIZE;
      const answer = await fetchPage(start, PAGE_SIZE);
      return { errno: answer.errno, entries: answer.records ?? [], more: more(answer, start) };
    },
    idOf,
    maxPages: MAX_LIST_PAGES,
  });
  if (listing.errno !== 0) throw new DriveErrnoError(listing.errno, failure);
  return listing.entries;
}

export const loadAllFriends = (fetchPage: (start: number, limit: number) => Promise<FriendListResponse>) =>
  loadOffsetPages<BaiduFriend, FriendListResponse>(fetchPage, '获取好友列表失败', (answer) => answer.has_more === 1,
    (friend) => friend.uk);

export const loadAllGroups = (fetchPage: (start: number, limit: number) => Promise<GroupListResponse>) =>
  loadOffsetPages<BaiduGroup, GroupListResponse>(fetchPage, '获取群组列表失败',
    (answer, start) => start + PAGE_SIZE < (answer.count ?? 0), (group) => group.gid);

// The library listing takes no offset, so asking again may bring the same
// page: loading ends when a page adds no library not seen before.
export async function loadGroupLibraries(fetchPage: (limit: number) => Promise<GroupLibraryResponse>):
  Promise<GroupLibrary[]> {
  const listing = await readEveryPage<GroupLibrary>({
    readPage: async () => {
      const answer = await fetchPage(LIBRARY_PAGE_SIZE);
      return { errno: answer.errno, entries: answer.records?.msg_list ?? [], more: answer.has_more === 1 };
    },
    idOf: (library) => library.msg_id,
    maxPages: MAX_LIBRARY_CALLS,
  });
  if (listing.errno !== 0) throw new DriveErrnoError(listing.errno, '获取群组文件库失败');
  return listing.entries;
}

// Every entry of a folder a friend or a group shared, so that a sub-folder past
// the newest hundred entries can be chosen; `readPage(page, num)` asks one page.
export const listSharedFolder = (
  readPage: (page: number, num: number) => Promise<{ errno: number; records: SharedFileEntry[]; has_more: number }>,
  isCurrent?: () => boolean,
) => readEveryPage({
  readPage: async (page) => {
    const answer = await readPage(page, SHARED_FOLDER_PAGE);
    return { errno: answer.errno, entries: answer.records ?? [], more: Number(answer.has_more) === 1 };
  },
  idOf: (record) => record.fs_id,
  pageSize: SHARED_FOLDER_PAGE,
  isCurrent,
});
