import { describe, expect, it } from 'vitest';
import { CUSTOM, durationRows, slicesTotal, statsRange, statusSlices, trendRows } from './dashboardData';

const NOW = 1_700_000_000;

describe('statsRange', () => {
  it.each([
    ['1d', null, { start: NOW - 86400, end: NOW, granularity: 'hour' }],
    ['3d', null, { start: NOW - 3 * 86400, end: NOW, granularity: 'day' }],
    ['7d', null, { start: NOW - 7 * 86400, end: NOW, granularity: 'day' }],
    [CUSTOM, null, { start: NOW - 7 * 86400, end: NOW, granularity: 'day' }],
    [CUSTOM, { start: 100, end: 3700 }, { start: 100, end: 3700, granularity: 'hour' }],
    ['6h', { start: 100, end: 3700 }, { start: NOW - 6 * 3600, end: NOW, granularity: 'hour' }],
  ])('%s with %j', (preset, custom, range) => {
    expect(statsRange(preset, custom, NOW)).toEqual(range);
  });
});

describe('chart rows', () => {
  const day = { date: '2024-01-01', exec_count: 2, total_new: 5, total_skipped: 1, total_deleted: 0, total_failed: 3,
    total_renamed: 4, avg_duration_ms: 2600 };

  it('draws one line per figure and rounds durations to seconds', () => {
    expect(trendRows([day]).map((r) => [r.series, r.value])).toEqual([
      ['新增文件', 5], ['跳过文件', 1], ['删除文件', 0], ['重命名文件', 4], ['失败文件', 3],
    ]);
    expect(durationRows([day, { ...day, avg_duration_ms: null }]).map((r) => r.value)).toEqual([3, 0]);
  });

  it('labels and colours the status slices as the run statuses are everywhere, and totals them', () => {
    const slices = statusSlices({ success: 3, failed: 1, partial: 1, running: 1, cancelled: 1, odd: 2 });
    expect(slices).toEqual([
      { type: '成功', value: 3, color: '#52c41a' }, { type: '失败', value: 1, color: '#ff4d4f' },
      { type: '部分完成', value: 1, color: '#faad14' }, { type: '运行中', value: 1, color: '#1677ff' },
      { type: '已取消', value: 1, color: '#bfbfbf' }, { type: 'odd', value: 2, color: '#bfbfbf' },
    ]);
    expect(slicesTotal(slices)).toBe(9);
    expect(slicesTotal([])).toBe(0);
  });
});
