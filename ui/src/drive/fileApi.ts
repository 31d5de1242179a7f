// The file commands of the back end, one method per command. Every call takes
// the account and its command's named fields; writes need the account's
// bdstoken too.
import { invoke } from '../bridge/invoke';
import type { DriveAccount, DriveAccountWith, FileItem } from '../types/drive';
import { cookies, cookiesAndToken } from './accountArgs';
import type { TaskItemOutcome } from './errnoText';

export interface FileListResponse { errno: number; list: FileItem[] }
export interface CreateFolderResponse { errno: number; fs_id: number; path: string }
export interface FileInfo { errno: number; path: string }
export interface FileOperationTask { errno: number; taskid: number; info: FileInfo[] }
export interface TaskStatusResponse {
  errno: number; status: string; progress: number; task_errno: number; list?: TaskItemOutcome[];
}
export interface MoveFileItem { path: string; dest: string; newname: string; ondup?: string }

// The drive's page size: an answer this long may have more behind it.
export const LISTING_PAGE_SIZE = 100;

export const fileApi = {
  getBdstoken: (account: DriveAccount) => invoke<string>('get_bdstoken', cookies(account)),
  // Without a page the drive answers its first page at its own size.
  listFiles: (account: DriveAccount, { dir, page, num }: { dir: string; page?: number; num?: number }) =>
    invoke<FileListResponse>('list_files', {
      ...cookies(account), dir, ...(page !== undefined && { page }), ...(num !== undefined && { num }),
    }),
  createFolder: (account: DriveAccountWith<'bdstoken'>, { path }: { path: string }) =>
    invoke<CreateFolderResponse>('create_folder', { ...cookiesAndToken(account), path }),
  deleteFiles: (account: DriveAccountWith<'bdstoken'>, { fileList }: { fileList: string[] }) =>
    invoke<FileOperationTask>('delete_files', { ...cookiesAndToken(account), fileList }),
  renameFile: (account: DriveAccountWith<'bdstoken'>, { path, newname }: { path: string; newname: string }) =>
    invoke<FileOperationTask>('rename_file', { ...cookiesAndToken(account), path, newname }),
  moveFiles: (account: DriveAccountWith<'bdstoken'>, { fileList }: { fileList: MoveFileItem[] }) =>
    invoke<FileOperationTask>('move_files', { ...cookiesAndToken(account), fileList }),
  copyFiles: (account: DriveAccountWith<'bdstoken'>, { fileList }: { fileList: MoveFileItem[] }) =>
    invoke<FileOperationTask>('copy_files', { ...cookiesAndToken(account), fileList }),
  queryTaskStatus: (account: DriveAccount, { taskid }: { taskid: number }) =>
    invoke<TaskStatusResponse>('query_task_status', { ...cookies(account), taskid }),
};
