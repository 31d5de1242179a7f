import { describe, expect, it } from 'vitest';
import { applyRateLimitEdit, buildRateLimitRows, rateLimitProblem } from './rateLimitRows';
import type { BatchConfig, RateLimitEntry } from './types';

const e = (name: string, group: string, rate = 1): RateLimitEntry => ({ name, group, rate, capacity: 3, concurrency: 1 });

function config(paths: Record<string, RateLimitEntry>): BatchConfig {
  return {
    batch_operations: { batch_size: 100, request_interval: 500, polling_interval: 2000 },
    api_rate_limit: { default: e('默认配置', '', 0.5), paths },
  };
}

describe('rate-limit table rows', () => {
  it('puts the default first, then groups in their order, each sorted by the word list', () => {
    const rows = buildRateLimitRows(
      config({
        mbox_group_list: e('查询群组列表', '群组文件'),
        share_cancel: e('取消分享', '分享操作'),
        file_list: e('查询文件列表', '文件管理'),
        task_query: e('异步任务状态查询', '异步任务状态查询'),
        share_verify: e('分享链接验证', '分享操作'),
        filemanager: e('文件管理 (复制/移动/重命名/删除)', '文件管理'),
        mbox_msg_transfer: e('转存好友文件', '好友文件'),
        mbox_group_shareinfo: e('查询群组文件列表', '群组文件'),
      }),
    );
    expect(rows.map((r) => [r.key, r.kind])).toEqual([
      ['default', 'default'],
      ['filemanager', 'group-head'],
      ['file_list', 'member'],
      ['share_verify', 'group-head'],
      ['share_cancel', 'member'],
      ['task_query', 'group-head'],
      ['mbox_msg_transfer', 'group-head'],
      ['mbox_group_shareinfo', 'group-head'],
      ['mbox_group_list', 'member'],
    ]);
    expect(rows[0].label).toBe('默认配置');
  });

  it('puts unknown words and groups first, counts an empty group as 其他, and labels by key when unnamed', () => {
    const rows = buildRateLimitRows(
      config({
        file_list: e('查询文件列表', '文件管理'),
        zeta: e('', ''),
        custom_word: e('自定义', '实验'),
        create_folder: e('创建文件夹', ''),
      }),
    );
    expect(rows.map((r) => [r.key, r.kind, r.label])).toEqual([
      ['default', 'default', '默认配置'],
      ['zeta', 'group-head', 'zeta'],
      ['create_folder', 'member', '创建文件夹'],
      ['custom_word', 'group-head', '自定义'],
      ['file_list', 'group-head', '查询文件列表'],
    ]);
  });

  it('writes one field of one row into a copy and leaves the rest alone', () => {
    const base = config({ file_list: e('查询文件列表', '文件管理', 0.5) });
    const edited = applyRateLimitEdit(base, 'file_list', 'rate', 0.7);
    expect(edited.api_rate_limit.paths.file_list).toEqual({ ...base.api_rate_limit.paths.file_list, rate: 0.7 });
    expect(base.api_rate_limit.paths.file_list.rate).toBe(0.5);
    expect(applyRateLimitEdit(base, 'default', 'concurrency', 2).api_rate_limit.default.concurrency).toBe(2);
  });

  it('starts a word without an entry from the default entry', () => {
    const edited = applyRateLimitEdit(config({}), 'share_list', 'capacity', 9);
    expect(edited.api_rate_limit.paths.share_list).toEqual({ ...edited.api_rate_limit.default, capacity: 9 });
  });

  it.each([null, undefined, NaN])('keeps the value when the input is cleared (%s)', (cleared) => {
    const base = config({ file_list: e('查询文件列表', '文件管理', 0.5) });
    expect(applyRateLimitEdit(base, 'file_list', 'rate', cleared)).toBe(base);
  });

  it.each([
    ['a table in bounds', {}, null],
    ['a rate of 0', { rate: 0 }, '「创建文件夹」的速率必须在 0.01 到 100 之间'],
    ['a negative rate', { rate: -1 }, '「创建文件夹」的速率必须在 0.01 到 100 之间'],
    ['a rate of 1000 per second', { rate: 1000 }, '「创建文件夹」的速率必须在 0.01 到 100 之间'],
    ['a fractional concurrency', { concurrency: 1.5 }, '「创建文件夹」的并发数必须是 1 到 100 之间的整数'],
    ['a concurrency of 0', { concurrency: 0 }, '「创建文件夹」的并发数必须是 1 到 100 之间的整数'],
    ['a huge bucket', { capacity: 99999999999 }, '「创建文件夹」的桶容量必须是 1 到 1000 之间的整数'],
    ['a fractional bucket', { capacity: 2.5 }, '「创建文件夹」的桶容量必须是 1 到 1000 之间的整数'],
  ])('checks %s before sending', (_, change, problem) => {
    const rows = buildRateLimitRows(config({ create_folder: { ...e('创建文件夹', '文件管理'), ...change } }));
    expect(rateLimitProblem(rows)).toBe(problem);
  });
});
