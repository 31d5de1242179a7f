// Every entry of one folder, page after page of the drive's page size until a
// page comes back short: a folder tree must reach a sub-folder past the newest
// hundred entries.
import { fileApi, LISTING_PAGE_SIZE, type FileListResponse } from './fileApi';
import { readEveryPage } from './readEveryPage';
import type { DriveAccount } from '../types/drive';

export async function listWholeFolder(account: DriveAccount, dir: string,
  isCurrent: () => boolean = () => true): Promise<FileListResponse> {
  const { errno, entries } = await readEveryPage({
    readPage: async (page) => {
      const answer = page === 1 ? await fileApi.listFiles(account, { dir })
        : await fileApi.listFiles(account, { dir, page, num: LISTING_PAGE_SIZE });
      return { errno: answer.errno, entries: answer.list ?? [] };
    },
    idOf: (entry) => entry.fs_id,
    pageSize: LISTING_PAGE_SIZE,
    isCurrent,
  });
  return { errno, list: entries };
}
