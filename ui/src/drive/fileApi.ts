// The file commands of the back end, one method per command. Every call takes
// the account's cookies; writes take its bdstoken too.
import { invoke } from '../bridge/invoke';
import type { FileItem } from '../types/drive';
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
  getBdstoken: (bduss: string, stoken: string) => invoke<string>('get_bdstoken', { bduss, stoken }),
  listFiles: (bduss: string, stoken: string, dir: string, page?: number, num?: number) =>
    invoke<FileListResponse>('list_files', {
      bduss, stoken, dir, ...(page !== undefined && { page }), ...(num !== undefined && { num }),
    }),
  createFolder: (bduss: string, stoken: string, bdstoken: string, path: string) =>
    invoke<CreateFolderResponse>('create_folder', { bduss, stoken, bdstoken, path }),
  deleteFiles: (bduss: string, stoken: string, bdstoken: string, fileList: string[]) =>
    invoke<FileOperationTask>('delete_files', { bduss, stoken, bdstoken, fileList }),
  renameFile: (bduss: string, stoken: string, bdstoken: string, path: string, newname: string) =>
    invoke<FileOperationTask>('rename_file', { bduss, stoken, bdstoken, path, newname }),
  moveFiles: (bduss: string, stoken: string, bdstoken: string, fileList: MoveFileItem[]) =>
    invoke<FileOperationTask>('move_files', { bduss, stoken, bdstoken, fileList }),
  copyFiles: (bduss: string, stoken: string, bdstoken: string, fileList: MoveFileItem[]) =>
    invoke<FileOperationTask>('copy_files', { bduss, stoken, bdstoken, fileList }),
  queryTaskStatus: (bduss: string, stoken: string, taskid: number) =>
    invoke<TaskStatusResponse>('query_task_status', { bduss, stoken, taskid }),
};
