// The clean-up row of the storage tab: how far back to clean, and what each
// clean-up confirms before it deletes.
export const RETENTION_CHOICES = [
  { label: '3 天前', value: 3 },
  { label: '7 天前', value: 7 },
  { label: '15 天前', value: 15 },
  { label: '30 天前', value: 30 },
  { label: '全部', value: 0 },
];

export const DEFAULT_RETENTION_DAYS = 7;

export type CleanupKind = '任务日志' | '系统日志';

export function cleanupConfirmTitle(days: number, what: CleanupKind): string {
  return days === 0 ? `确认清理全部${what}？` : `确认清理 ${days} 天前的${what}？`;
}

// What the clean-up empties, so no table is emptied unannounced.
export function cleanupConfirmDescription(days: number, what: CleanupKind): string {
  const when = days === 0 ? '全部' : ` ${days} 天前的`;
  return what === '任务日志'
    ? `将删除${when}批量任务日志和批量任务执行历史，以及自动同步的执行记录和文件记录。`
    : `将删除${when}程序日志文件（正在写入的日志文件除外）。`;
}

export const CLEANUP_ALL_DESCRIPTION =
  '将清空所有批量任务日志和执行历史、自动同步任务（含同步规则）及其执行记录和文件记录、分享缓存。百度网盘账户不受影响。此操作不可恢复。';
