// Every entry of one folder, page after page of the drive's page size until a
// page comes back short: a folder tree must reach a sub-folder past the newest
// hundred entries.
import { fileApi, LISTING_PAGE_SIZE, type FileListResponse } from './fileApi';
import { readEveryPage } from './readEveryPage';

export async function listWholeFolder(bduss: string, stoken: string, dir: string,
  isCurrent: () => boolean = () => true): Promise<FileListResponse> {
  const { errno, entries } = await readEveryPage({
    readPage: async (page) => {
      const answer = page === 1 ? await fileApi.listFiles(bduss, stoken, dir)
        : await fileApi.listFiles(bduss, stoken, dir, page, LISTING_PAGE_SIZE);
      return { errno: answer.errno, entries: answer.list ?? [] };
    },
    idOf: (entry) => entry.fs_id,
    pageSize: LISTING_PAGE_SIZE,
    isCurrent,
  });
  return { errno, list: entries };
}
