import { describe, expect, it } from 'vitest';
import { cleanupConfirmDescription, cleanupConfirmTitle, RETENTION_CHOICES, DEFAULT_RETENTION_DAYS } from './cleanupTitles';

describe('clean-up confirmations', () => {
  it.each([
    [0, '任务日志', '确认清理全部任务日志？', '将删除全部批量任务日志和批量任务执行历史，以及自动同步的执行记录和文件记录。'],
    [15, '任务日志', '确认清理 15 天前的任务日志？', '将删除 15 天前的批量任务日志和批量任务执行历史，以及自动同步的执行记录和文件记录。'],
    [0, '系统日志', '确认清理全部系统日志？', '将删除全部程序日志文件（正在写入的日志文件除外）。'],
    [3, '系统日志', '确认清理 3 天前的系统日志？', '将删除 3 天前的程序日志文件（正在写入的日志文件除外）。'],
  ] as const)('%d days of %s', (days, what, title, description) => {
    expect(cleanupConfirmTitle(days, what)).toBe(title);
    expect(cleanupConfirmDescription(days, what)).toBe(description);
  });

  it('offers the retention choices in order, 7 days first chosen', () => {
    expect(RETENTION_CHOICES.map((c) => [c.label, c.value])).toEqual([
      ['3 天前', 3], ['7 天前', 7], ['15 天前', 15], ['30 天前', 30], ['全部', 0],
    ]);
    expect(DEFAULT_RETENTION_DAYS).toBe(7);
  });
});
