// Every entry of one folder, page after page of the drive's page size until a
// page comes back short: a folder tree must reach a sub-folder past the newest
// hundred entries. A full page that brings nothing new ends it too, and so does
// `isCurrent` turning false (the tree was started afresh).
import type { FileItem } from '../types/drive';
import { fileApi, LISTING_PAGE_SIZE, type FileListResponse } from './fileApi';

export async function listWholeFolder(bduss: string, stoken: string, dir: string,
  isCurrent: () => boolean = () => true): Promise<FileListResponse> {
  const entries: FileItem[] = [];
  const seen = new Set<number>();
  for (let page = 1; ; page++) {
    const answer = page === 1 ? await fileApi.listFiles(bduss, stoken, dir)
      : await fileApi.listFiles(bduss, stoken, dir, page, LISTING_PAGE_SIZE);
    if (answer.errno !== 0) return { errno: answer.errno, list: entries };
    const list = answer.list ?? [];
    const fresh = list.filter((entry) => !seen.has(entry.fs_id));
    for (const entry of fresh) seen.add(entry.fs_id);
    entries.push(...fresh);
    if (list.length < LISTING_PAGE_SIZE || fresh.length === 0 || !isCurrent()) return { errno: 0, list: entries };
  }
}
