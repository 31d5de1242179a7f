// One method per batch command. Keys whose value is undefined are dropped by
// JSON serialisation, which is how an absent limit reaches the back end.
import { invoke } from '../../bridge/invoke';
import type { BatchOptions, CleanAdsScan, FileConflict, TaskExecutionHistory, TaskLog } from './types';
import type { RenameRule } from '../../providers/BatchOperationsProvider';
import type { BaiduShareLink } from '../../shareLinks/parseBaiduShareLinks';
import type { BaiduTransferTargetAccount, SmartLinkConfig } from './shareTransfer/types';

export const batchApi = {
  batchCopyFiles: (bduss: string, stoken: string, bdstoken: string, sourcePaths: string[], targetDirs: string[],
    options: BatchOptions, conflictAction = 'skip') =>
    invoke<string>('batch_copy_files', { bduss, stoken, bdstoken, sourcePaths, targetDirs, options, conflictAction }),
  batchMoveFiles: (bduss: string, stoken: string, bdstoken: string, sourcePaths: string[], targetDir: string,
    options: BatchOptions, conflictAction = 'skip') =>
    invoke<string>('batch_move_files', { bduss, stoken, bdstoken, sourcePaths, targetDir, options, conflictAction }),
  batchRenameFiles: (bduss: string, stoken: string, bdstoken: string, sourcePaths: string[], rules: RenameRule[],
    options: BatchOptions) =>
    invoke<string>('batch_rename_files', { bduss, stoken, bdstoken, sourcePaths, rules, options }),
  batchShareFiles: (bduss: string, stoken: string, bdstoken: string, targetDirs: string[], recursiveDirs: boolean,
    recursiveFiles: boolean, sharePeriod: number, sharePwd: string) =>
    invoke<string>('batch_share_files',
      { bduss, stoken, bdstoken, targetDirs, recursiveDirs, recursiveFiles, sharePeriod, sharePwd }),
  batchCleanAds: (bduss: string, stoken: string, bdstoken: string, targetDirs: string[], recursive: boolean,
    keywords: string[], confirmedPaths?: string[]) =>
    invoke<string>('batch_clean_ads', { bduss, stoken, bdstoken, targetDirs, recursive, keywords, confirmedPaths }),
  scanCleanAds: (bduss: string, stoken: string, bdstoken: string, targetDirs: string[], recursive: boolean,
    keywords: string[]) =>
    invoke<CleanAdsScan>('scan_clean_ads', { bduss, stoken, bdstoken, targetDirs, recursive, keywords }),
  batchInsertAds: (bduss: string, stoken: string, bdstoken: string, sourcePaths: string[], targetDirs: string[],
    recursive: boolean, keywords: string[], conflictAction: string) =>
    invoke<string>('batch_insert_ads',
      { bduss, stoken, bdstoken, sourcePaths, targetDirs, recursive, keywords, conflictAction }),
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
