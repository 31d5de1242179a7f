// One listing of a drive folder through `list_files` (first page, the drive's
// default size). A drive refusal counts as a failure like a broken request.
import { invoke } from '../../bridge/invoke';
import type { FileItem } from '../../types/drive';

interface Listing { errno: number; list?: FileItem[] }

export async function listFolder(bduss: string, stoken: string, dir: string): Promise<FileItem[]> {
  const listing = await invoke<Listing>('list_files', { bduss, stoken, dir });
  if (listing.errno !== 0) throw `errno ${listing.errno}`;
  return listing.list ?? [];
}
