import { describe, expect, it } from 'vitest';
import { effectiveRules, mergeDirs, typedOptions } from './batchOptions';
import { editRule, newRule, patternPlaceholder, takesReplacement } from './RenameRuleEditor';
import { formatDuration, formatElapsed, formatRelativeTime } from './format';
import { configRows, operationLabel, runCounts, statusDisplay } from './historyDisplay';
import { matchingLogs, searchLogs } from './BatchLogView';
import { progressPercent } from './BatchProgressPanel';
import type { BatchProgress } from './types';

describe('typedOptions', () => {
  it.each([
    [' pdf , txt ', { recursive: true, file_types: ['pdf', 'txt'], target_type: 'all' }],
    ['txt,,pdf', { recursive: true, file_types: ['txt', '', 'pdf'], target_type: 'all' }],
    ['.PDF', { recursive: true, file_types: ['.PDF'], target_type: 'all' }],
    ['   ', { recursive: false, target_type: 'all' }],
    ['', { recursive: false, target_type: 'all' }],
  ])('%j', (text, expected) => {
    const options = typedOptions(text);
    expect(options).toEqual(expected);
    expect('file_types' in options).toBe('file_types' in expected);
  });
});

it('adds target folders once, in order', () => {
  expect(mergeDirs(['/a', '/b'], ['/b', '/c', '/c'])).toEqual(['/a', '/b', '/c']);
});

describe('rename rules from the editor to the command', () => {
  it('edits one key of one rule and keeps a replacement across a change of type', () => {
    let rules = [newRule(), newRule()];
    rules = editRule(rules, 0, 'replacement', 'X');
    rules = editRule(rules, 0, 'rule_type', 'prefix');
    rules = editRule(rules, 0, 'pattern', 'A_');
    expect(rules).toEqual([{ rule_type: 'prefix', pattern: 'A_', replacement: 'X' }, newRule()]);
  });

  it('sends only the rules with a pattern, untrimmed and in editor order', () => {
    const rules = [
      { rule_type: 'replace', pattern: '  ', replacement: 'x' },
      { rule_type: 'regex', pattern: '(\\d+)', replacement: '第$1集' },
      { rule_type: 'suffix', pattern: ' a ', replacement: '' },
      { rule_type: 'remove', pattern: '' },
    ];
    expect(effectiveRules(rules)).toEqual([rules[1], rules[2]]);
    expect(effectiveRules([newRule(), { rule_type: 'prefix', pattern: '\t ' }])).toEqual([]);
  });

  it.each([
    ['replace', '输入查找内容', true], ['regex', '输入正则表达式', true], ['prefix', '输入前缀内容', false],
    ['suffix', '输入后缀内容', false], ['remove', '输入要删除的字符', false], ['other', '输入查找内容', false],
  ])('%s shows "%s" and a replacement input: %s', (type, placeholder, replacement) => {
    expect(patternPlaceholder(type)).toBe(placeholder);
    expect(takesReplacement(type)).toBe(replacement);
  });
});

describe('formatters', () => {
  it.each([[3725, '1:02:05'], [125, '02:05'], [0, '00:00'], [3600, '1:00:00']])('elapsed %d', (s, text) => {
    expect(formatElapsed(s)).toBe(text);
  });
  it.each([[null, '-'], [undefined, '-'], [0, '<1 秒'], [999, '<1 秒'], [1000, '1秒'], [59999, '59秒'], [60000, '1分0秒'], [3600000, '60分0秒']])(
    'duration %s', (ms, text) => expect(formatDuration(ms)).toBe(text));
  it.each([[30, '刚刚'], [59, '刚刚'], [60, '1分钟前'], [3599, '59分钟前'], [3600, '1小时前'], [86399, '23小时前'],
    [86400, '1天前'], [7 * 86400 - 1, '6天前'], [-120, '刚刚']])(
    'relative time %d s ago', (ago, text) => expect(formatRelativeTime(1_000_000 - ago, 1_000_000_000)).toBe(text));
  it('gives a week-old time as its month, day, hour and minute', () => {
    expect(formatRelativeTime(1_000_000 - 7 * 86400, 1_000_000_000)).toMatch(/^\d{1,2}\/\d{1,2} \d{2}:\d{2}$/);
  });
});

describe('history display', () => {
  it.each([
    ['{"counts":{"total":4,"success":0,"errors":0,"skipped":4}}', '成功 0，失败 0，跳过 4'],
    ['{"account_results":[],"counts":{"total":2,"success":1,"errors":1,"skipped":0}}', '成功 1，失败 1，跳过 0'],
    ['{"counts":{"total":3,"success":1,"errors":0,"skipped":0,"unconfirmed":2}}', '成功 1，失败 0，跳过 0，未确认 2'],
    ['{"counts":{"total":1,"success":1,"errors":0,"skipped":0,"unconfirmed":0}}', '成功 1，失败 0，跳过 0'],
    ['{"account_results":[]}', null],
    ['{"counts":{"success":"1","errors":0,"skipped":0}}', null],
    ['not json', null],
    [null, null],
  ])('the counts of result_json %s', (resultJson, text) => expect(runCounts(resultJson)).toBe(text));

  it('maps statuses and operation types', () => {
    expect(statusDisplay('failed')).toEqual({ color: 'red', label: '失败' });
    expect(statusDisplay('cancelled')).toEqual({ color: 'blue', label: '已取消' });
    expect(statusDisplay('paused')).toEqual({ color: 'blue', label: 'paused' });
    expect(statusDisplay('success')).toEqual({ color: 'green', label: '成功' });
    expect(statusDisplay('running')).toEqual({ color: 'blue', label: '运行中' });
    expect(['copy', 'move', 'rename', 'smart_link', 'insert_ads', 'clean_ads', 'share'].map(operationLabel))
      .toEqual(['复制', '移动', '重命名', '智能转链', '插广告', '清广告', '分享']);
    expect(operationLabel('transfer_save')).toBe('转存');
    expect(operationLabel('odd')).toBe('odd');
  });
  it.each([
    ['copy', '{"source_count":2,"target_dirs":["/a","/b"]}', [['源文件数', '2'], ['目标目录', '/a, /b']]],
    ['move', '{"source_count":0,"target_dir":""}', [['源文件数', '-'], ['目标目录', '-']]],
    ['rename', 'not json', [['源文件数', '-'], ['规则数', '-']]],
    ['smart_link', '{"links_count":3,"accounts":["u"],"share_period":0}',
      [['链接数', '3'], ['目标账户', 'u'], ['分享期限', '永久']]],
    ['insert_ads', '{"source_count":1,"target_count":2,"recursive":true,"keywords":["k"]}',
      [['广告数', '1'], ['目标目录数', '2'], ['递归', '是'], ['关键词', 'k']]],
    ['transfer_save', '{"links":["l1","l2"],"accounts":["a","b"]}', [['链接数', '2'], ['目标账户', 'a, b']]],
    ['transfer_save', '{"links":[],"accounts":[]}', [['链接数', '-'], ['目标账户', '-']]],
    ['smart_link', '{"links_count":1,"share_period":7}', [['链接数', '1'], ['目标账户', '-'], ['分享期限', '7天']]],
    ['insert_ads', '{"source_count":1,"target_count":0,"recursive":false,"keywords":[]}',
      [['广告数', '1'], ['目标目录数', '-'], ['递归', '否']]],
    ['clean_ads', '{"source_count":1}', []],
    ['share', '{"x":1}', []],
  ])('config rows of %s', (type, json, rows) => expect(configRows(type, json)).toEqual(rows));
});

it('searches messages in any letter case but not the level', () => {
  const logs = [
    { task_id: 't', timestamp: 1, level: 'error', message: 'disk Error' },
    { task_id: 't', timestamp: 2, level: 'error', message: 'ok' },
  ];
  expect(matchingLogs(logs, 'ERROR').map((l) => l.message)).toEqual(['disk Error']);
  expect(matchingLogs(logs, '')).toHaveLength(2);
});

describe('searchLogs', () => {
  const line = (message: string) => ({ task_id: 't', timestamp: 1, level: 'info', message });
  const first = [line('a1'), line('b1'), line('a2')];
  const more = [...first, line('b2'), line('a3')];

  it('searches only the lines that came since, and finds what a whole search finds', () => {
    const before = searchLogs(null, first, 'a');
    const after = searchLogs(before, more, 'a');
    expect(after.shown.map((l) => l.message)).toEqual(['a1', 'a2', 'a3']);
    expect(after.shown).toEqual(matchingLogs(more, 'a'));
  });

  it.each([
    ['a new needle', first, more, 'b', ['b1', 'b2']],
    ['a cleared log', first, [line('a9')], 'a', ['a9']],
    ['other lines of the same length', first, [line('x'), line('y'), line('a7'), line('a8')], 'a', ['a7', 'a8']],
  ])('searches the whole log again after %s', (_, old, now, needle, expected) => {
    const before = searchLogs(null, old, 'a');
    expect(searchLogs(before, now, needle).shown.map((l) => l.message)).toEqual(expected);
  });

  it('shows every line without a needle', () => {
    expect(searchLogs(searchLogs(null, first, ''), more, '').shown).toBe(more);
  });
});

it('rounds the percentage and shows 0 for an empty task', () => {
  const p = (processed: number, total: number) => ({ processed, total }) as BatchProgress;
  expect(progressPercent(p(1, 3))).toBe(33);
  expect(progressPercent(p(2, 3))).toBe(67);
  expect(progressPercent(p(0, 0))).toBe(0);
});
