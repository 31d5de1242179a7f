export const RETENTION_CHOICES = [
  { label: '3 天', value: 3 },
  { label: '7 天', value: 7 },
  { label: '15 天', value: 15 },
  { label: '30 天', value: 30 },
  { label: '全部', value: 0 },
];

export const DEFAULT_RETENTION_DAYS = 7;

export function cleanupConfirmTitle(days: number, what: '任务日志' | '系统日志'): string {
  return days === 0 ? `确认清理 全部${what}？` : `确认清理 ${days} 天前的${what}？`;
}
