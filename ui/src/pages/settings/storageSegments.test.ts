import { describe, expect, it } from 'vitest';
import { otherSize, RING_CIRCUMFERENCE, ringArcs } from './storageSegments';
import type { StorageInfo } from './types';

const info = (total: number, db: number, task: number, system: number): StorageInfo => ({
  total_size: total,
  db_size: db,
  log_size: task + system,
  task_log_size: task,
  system_log_size: system,
  tables: [],
});

describe('storage ring', () => {
  it('gives each segment its share of the circle, one after the other from the top', () => {
    const arcs = ringArcs(info(1000, 500, 250, 100));
    expect(arcs.map((a) => [a.label, a.color])).toEqual([
      ['数据库', '#3b82f6'],
      ['任务日志', '#f59e0b'],
      ['系统日志', '#8b5cf6'],
    ]);
    expect(arcs.map((a) => a.length / RING_CIRCUMFERENCE)).toEqual([0.5, 0.25, 0.1]);
    expect(arcs.map((a) => a.start / RING_CIRCUMFERENCE)).toEqual([0, 0.5, 0.75]);
  });

  it('measures against 1 byte when the total is 0', () => {
    const arcs = ringArcs(info(0, 0, 0, 0));
    expect(arcs.every((a) => a.length === 0 && Number.isFinite(a.start))).toBe(true);
    expect(ringArcs(info(0, 1, 0, 0))[0].length).toBeCloseTo(RING_CIRCUMFERENCE);
  });

  it('shows the rest as computed, even below zero', () => {
    expect(otherSize(info(1000, 500, 250, 100))).toBe(150);
    expect(otherSize(info(1000, 900, 256, 0))).toBe(-156);
  });
});
