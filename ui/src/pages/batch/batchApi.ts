// One method per batch command. A task on the drive takes the account and its
// command's named fields. Keys whose value is undefined are dropped by JSON
// serialisation, which is how an absent limit reaches the back end.
import { invoke } from '../../bridge/invoke';
import { cookiesAndToken } from '../../drive/accountArgs';
import type { DriveAccountWith } from '../../types/drive';
import type { BatchOptions, CleanAdsScan, FileConflict, TaskExecutionHistory, TaskLog } from './types';
import type { RenameRule } from '../../providers/BatchOperationsProvider';
import type { BaiduShareLink } from '../../shareLinks/parseBaiduShareLinks';
import type { BaiduTransferTargetAccount, SmartLinkConfig } from './shareTransfer/types';

// The named fields of each task's command. A copy or move skips an entry
// whose name is taken at its target unless told otherwise.
export interface CopyRequest { sourcePaths: string[]; targetDirs: string[]; options: BatchOptions; conflictAction?: string }
export interface MoveRequest { sourcePaths: string[]; targetDir: string; options: BatchOptions; conflictAction?: string }
export interface RenameRequest { sourcePaths: string[]; rules: RenameRule[]; options: BatchOptions }
export interface ShareRequest {
  targetDirs: string[]; recursiveDirs: boolean; recursiveFiles: boolean; sharePeriod: number; sharePwd: string;
}
// The folders an ads run goes through, and the names it looks for.
export interface AdsScope { targetDirs: string[]; recursive: boolean; keywords: string[] }
// `confirmedPaths`: the matches of a scan the user confirmed; the run deletes only those it still finds.
export interface CleanAdsRequest extends AdsScope { confirmedPaths?: string[] }
export interface InsertAdsRequest extends AdsScope { sourcePaths: string[]; conflictAction: string }

export const batchApi = {
  batchCopyFiles: (account: DriveAccountWith<'bdstoken'>,
    { sourcePaths, targetDirs, options, conflictAction = 'skip' }: CopyRequest) =>
    invoke<string>('batch_copy_files', { ...cookiesAndToken(account), sourcePaths, targetDirs, options, conflictAction }),
  batchMoveFiles: (account: DriveAccountWith<'bdstoken'>,
    { sourcePaths, targetDir, options, conflictAction = 'skip' }: MoveRequest) =>
    invoke<string>('batch_move_files', { ...cookiesAndToken(account), sourcePaths, targetDir, options, conflictAction }),
  batchRenameFiles: (account: DriveAccountWith<'bdstoken'>, { sourcePaths, rules, options }: RenameRequest) =>
    invoke<string>('batch_rename_files', { ...cookiesAndToken(account), sourcePaths, rules, options }),
  batchShareFiles: (account: DriveAccountWith<'bdstoken'>,
    { targetDirs, recursiveDirs, recursiveFiles, sharePeriod, sharePwd }: ShareRequest) =>
    invoke<string>('batch_share_files',
      { ...cookiesAndToken(account), targetDirs, recursiveDirs, recursiveFiles, sharePeriod, sharePwd }),
  batchCleanAds: (account: DriveAccountWith<'bdstoken'>,
    { targetDirs, recursive, keywords, confirmedPaths }: CleanAdsRequest) =>
    invoke<string>('batch_clean_ads', { ...cookiesAndToken(account), targetDirs, recursive, keywords, confirmedPaths }),
  scanCleanAds: (account: DriveAccountWith<'bdstoken'>, { targetDirs, recursive, keywords }: AdsScope) =>
    invoke<CleanAdsScan>('scan_clean_ads', { ...cookiesAndToken(account), targetDirs, recursive, keywords }),
  batchInsertAds: (account: DriveAccountWith<'bdstoken'>,
    { sourcePaths, targetDirs, recursive, keywords, conflictAction }: InsertAdsRequest) =>
    invoke<string>('batch_insert_ads',
      { ...cookiesAndToken(account), sourcePaths, targetDirs, recursive, keywords, conflictAction }),
  batchBaiduTransferSave: (links: BaiduShareLink[], targetAccounts: BaiduTransferTargetAccount[]) =>
    invoke<string>('batch_baidu_transfer_save', { links, targetAccounts }),
  batchSmartLinkTransfer: (config: SmartLinkConfig) => invoke<string>('batch_smart_link_transfer', { config }),
  getLatestBatchTaskId: (operationType: string) =>
    invoke<string | null>('get_latest_batch_task_id', { operationType }),
  getBatchTaskLogs: (taskId: string, limit?: number) =>
    invoke<TaskLog[]>('get_batch_task_logs', { taskId, limit }),
  // The `limit` lines before the newest `skipNewest`, oldest first: a long log read from its end.
  getBatchTaskLogsFromEnd: (taskId: string, limit: number, skipNewest: number) =>
    invoke<TaskLog[]>('get_batch_task_logs', { taskId, limit, fromEnd: true, skipNewest }),
  getBatchHistory: (limit: number, operationType?: string, offset?: number) =>
    invoke<TaskExecutionHistory[]>('get_batch_history', { limit, operationType, offset }),
  getBatchHistoryDetail: (taskId: string) =>
    invoke<TaskExecutionHistory | null>('get_batch_history_detail', { taskId }),
  clearBatchTaskLogs: (taskId: string) => invoke<unknown>('clear_batch_task_logs', { taskId }),
  stopBatchTask: (taskId: string) => invoke<unknown>('stop_batch_task', { taskId }),
  resolveBatchConflicts: (taskId: string, resolution: { conflicts: FileConflict[] }) =>
    invoke<unknown>('resolve_batch_conflicts', { taskId, resolution }),
  listBatchTasks: () => invoke<string[]>('list_batch_tasks', {}),
};
