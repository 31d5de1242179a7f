// Texts and labels of runs, file records and the dashboard figures.
import { formatBytes } from '../../accounts/quota';
import type { BaiduSyncDashboardStats, SyncExecutionLog } from './types';
import { formatSize } from '../settings/formatSize';

export interface Label {
  text: string;
  color: string;
}

const labelOf = (table: Record<string, Label>, value: string | null | undefined): Label =>
  (value != null && table[value]) || { text: value ?? '-', color: 'default' };

const RUN_STATUS: Record<string, Label> = {
  success: { text: '成功', color: 'green' },
  partial: { text: '部分完成', color: 'orange' },
  failed: { text: '失败', color: 'red' },
  running: { text: '运行中', color: 'blue' },
  cancelled: { text: '已取消', color: 'default' },
};
const FILE_STATUS: Record<string, Label> = {
  success: { text: '成功', color: 'green' },
  failed: { text: '失败', color: 'red' },
  skipped: { text: '跳过', color: 'default' },
  deleted: { text: '删除', color: 'orange' },
  unconfirmed: { text: '未确认', color: 'gold' },
};
const OPERATION: Record<string, Label> = {
  transfer: { text: '转存', color: 'blue' },
  rename: { text: '重命名', color: 'purple' },
  delete: { text: '删除', color: 'orange' },
  skip: { text: '跳过', color: 'default' },
};
// The dashboard's table says "部分" where the history says "部分完成".
const SHORT_RUN_STATUS: Record<string, Label> = { ...RUN_STATUS, partial: { text: '部分', color: 'orange' } };

export const runStatusLabel = (status: string | null | undefined) => labelOf(RUN_STATUS, status);
export const shortRunStatusLabel = (status: string | null | undefined) => labelOf(SHORT_RUN_STATUS, status);
export const fileStatusLabel = (status: string | null | undefined) => labelOf(FILE_STATUS, status);
export const operationLabel = (operation: string | null | undefined) => labelOf(OPERATION, operation);

export const FILE_STATUS_FILTERS = ['success', 'skipped', 'failed', 'deleted', 'unconfirmed'].map((value) =>
  ({ text: FILE_STATUS[value].text, value }));
export const OPERATION_FILTERS = ['transfer', 'rename', 'delete', 'skip'].map((value) =>
  ({ text: OPERATION[value].text, value }));

// A run's count of writes whose answer was lost, 0 for rows stored before it was kept.
export const unconfirmedCount = (run: Pick<SyncExecutionLog, 'files_unconfirmed'>) => run.files_unconfirmed ?? 0;

type RunTimes = Pick<SyncExecutionLog, 'duration_ms' | 'started_at' | 'finished_at'>;

export function durationText(run: RunTimes): string {
  if (run.duration_ms) {
    if (run.duration_ms < 60_000) return `${(run.duration_ms / 1000).toFixed(1)}s`;
    const seconds = Math.round(run.duration_ms / 1000);
    return `${Math.floor(seconds / 60)}m${seconds % 60}s`;
  }
  if (run.started_at != null && run.finished_at != null) {
    const span = run.finished_at - run.started_at;
    return span < 60 ? `${span}s` : `${Math.floor(span / 60)}m${span % 60}s`;
  }
  return '-';
}

export const secondsText = (ms: number | null | undefined) => (ms ? `${(ms / 1000).toFixed(1)}s` : '-');

export function transferSpeedText(filesNew: number, transferMs: number | null | undefined): string {
  if (!transferMs) return '0';
  return `${(filesNew / (transferMs / 1000)).toFixed(1)}f/s`;
}

// Through the one size formatter: a 2 KB file reads "2 KB", not "0.0M".
export const fileSizeText = (bytes: number | null | undefined) => (bytes && bytes > 0 ? formatSize(bytes) : '-');

// Sizes in the source pickers, in steps of 1024.
export const entrySizeText = (bytes: number) => (bytes ? formatBytes(bytes) : '-');

export const localTime = (seconds: number | null | undefined) =>
  seconds ? new Date(seconds * 1000).toLocaleString('zh-CN', { hour12: false }) : '-';

export type Granularity = 'hour' | 'day';

export const granularityFor = (start: number, end: number): Granularity => (end - start <= 86400 ? 'hour' : 'day');

// Every run of the range, failed ones too: the tasks' own counters count only
// the runs that finished, so the card would disagree with the chart and the ring.
export function runCount(stats: Pick<BaiduSyncDashboardStats, 'status_counts'>): number {
  return Object.values(stats.status_counts).reduce((sum, count) => sum + count, 0);
}

export function successRateText(stats: Pick<BaiduSyncDashboardStats, 'total_runs' | 'recent_logs'>): string {
  if (stats.total_runs === 0) return '-';
  const good = stats.recent_logs.filter((run) => run.status === 'success' || run.status === 'partial').length;
  return `${((good / (stats.recent_logs.length || 1)) * 100).toFixed(1)}%`;
}

export function averageDurationText(runs: Pick<SyncExecutionLog, 'duration_ms'>[]): string {
  const timed = runs.filter((run) => run.duration_ms);
  if (timed.length === 0) return '-';
  const mean = timed.reduce((sum, run) => sum + (run.duration_ms ?? 0), 0) / timed.length;
  return `${(mean / 1000).toFixed(1)}秒`;
}

// A picked minute range: from the first minute's start to the last second of the last minute.
export function minuteRange(startMs: number, endMs: number): { start: number; end: number } {
  const minute = (ms: number) => Math.floor(ms / 60_000) * 60;
  return { start: minute(startMs), end: minute(endMs) + 59 };
}
