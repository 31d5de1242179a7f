import { describe, expect, it } from 'vitest';
import { cleanupConfirmTitle, RETENTION_CHOICES, DEFAULT_RETENTION_DAYS } from './cleanupTitles';

describe('clean-up confirmations', () => {
  it.each([
    [0, '任务日志', '确认清理 全部任务日志？'],
    [15, '任务日志', '确认清理 15 天前的任务日志？'],
    [0, '系统日志', '确认清理 全部系统日志？'],
    [3, '系统日志', '确认清理 3 天前的系统日志？'],
  ] as const)('%d days of %s', (days, what, title) => {
    expect(cleanupConfirmTitle(days, what)).toBe(title);
  });

  it('offers the retention choices in order, 7 days first chosen', () => {
    expect(RETENTION_CHOICES.map((c) => [c.label, c.value])).toEqual([
      ['3 天', 3], ['7 天', 7], ['15 天', 15], ['30 天', 30], ['全部', 0],
    ]);
    expect(DEFAULT_RETENTION_DAYS).toBe(7);
  });
});
