import type { StorageInfo } from './types';

export const RING_RADIUS = 48;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

export interface StorageSegment {
  label: string;
  value: number;
  color: string;
}

export interface RingArc extends StorageSegment {
  length: number;
  // Distance along the circle, from the top, where the arc begins.
  start: number;
}

export function storageSegments(info: StorageInfo): StorageSegment[] {
  return [
    { label: '数据库', value: info.db_size, color: '#3b82f6' },
    { label: '任务日志', value: info.task_log_size, color: '#f59e0b' },
    { label: '系统日志', value: info.system_log_size, color: '#8b5cf6' },
  ];
}

// What the segments leave of the total; shown as computed, negative included.
export function otherSize(info: StorageInfo): number {
  return info.total_size - info.db_size - info.task_log_size - info.system_log_size;
}

export function ringArcs(info: StorageInfo): RingArc[] {
  const total = info.total_size === 0 ? 1 : info.total_size;
  let start = 0;
  return storageSegments(info).map((segment) => {
    const length = (segment.value / total) * RING_CIRCUMFERENCE;
    const arc = { ...segment, length, start };
    start += length;
    return arc;
  });
}
