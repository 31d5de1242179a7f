// The notice that announces the end of a batch task, with its counts.
import { operationLabel } from './historyDisplay';
import type { BatchProgress } from './types';

export interface FinishedNotice {
  type: 'success' | 'warning' | 'error' | 'info';
  title: string;
  description?: string;
}

// A stop that came while the drive still ran a task of the run: the drive goes
// on with it, as the files page says of its own stop.
export const STOPPED_WAITING_TEXT = '已停止等待，任务仍在网盘中进行';

export function finishedNotice(
  operationType: string,
  status: string,
  progress: BatchProgress | null,
  error?: string,
): FinishedNotice {
  const label = operationLabel(operationType);
  const unconfirmed = progress?.unconfirmed ?? 0;
  const description = progress
    ? `成功 ${progress.success}，失败 ${progress.errors}，跳过 ${progress.skipped}` +
      (unconfirmed > 0 ? `，未确认 ${unconfirmed}` : '')
    : undefined;
  if (status === 'cancelled' && error === STOPPED_WAITING_TEXT) {
    return { type: 'warning', title: `${label}：${STOPPED_WAITING_TEXT}`, description };
  }
  if (status === 'cancelled') return { type: 'info', title: `${label}任务已取消`, description };
  // Nothing failed, yet the drive may not have done everything.
  if (status === 'failed' && progress && progress.errors === 0 && unconfirmed > 0) {
    return { type: 'warning', title: `${label}任务结束，有未确认项`, description };
  }
  if (status === 'failed') return { type: 'error', title: `${label}任务失败`, description };
  if (progress && progress.errors > 0) return { type: 'warning', title: `${label}任务完成，部分失败`, description };
  return { type: 'success', title: `${label}任务完成`, description };
}
