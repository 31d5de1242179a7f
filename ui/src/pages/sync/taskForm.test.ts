import { describe, expect, it } from 'vitest';
import {
  buildCreateInput, buildUpdatedTask, composeSourceConfig, EMPTY_SOURCE, loadTask, sourceDirsProblem,
  targetPathProblem, withoutPath,
} from './taskForm';
import type { BaiduSyncTask } from './types';

const friendEntry = (n: number) =>
  ({ msg_id: `m${n}`, fs_id: `${n}`, path: `/共享/d${n}`, server_filename: `d${n}`, from_uk: 7, to_uk: 1, size: 0, isdir: 1 });
const groupEntry = (n: number) =>
  ({ gid: 'g1', msg_id: `m${n}`, fs_id: `${n}`, path: `/群/d${n}`, server_filename: `d${n}`, from_uk: 9 });

const TASK: BaiduSyncTask = {
  id: 't1', name: '旧', sync_type: 'share', enabled: true, status: 'running', source_config: '{}',
  source_selected_dirs: '[]', target_path: '/旧', account_uk: 1, schedule_type: 'interval', interval_seconds: 600,
  cron_expression: null, sync_rules: '[{"id":"r"}]', full_sync: true, page_size: 1000, transfer_batch_size: 200,
  max_concurrent_dirs: 5, created_after_days: 7, last_run_at: 5, next_run_at: 6, total_runs: 3, total_files_synced: 9,
  last_execution_status: 'success', last_error_message: null, sort_order: 2, created_at: 1, updated_at: 2,
};

describe('composeSourceConfig', () => {
  it('writes a share link, falling back to the field text', () => {
    const link = { surl: '1abc', pwd: 'x1y2', raw_url: '链接: https://pan.example/s/1abc?pwd=x1y2' };
    expect(JSON.parse(composeSourceConfig('share', 'ignored', { ...EMPTY_SOURCE, link })))
      .toEqual({ share_url: link.raw_url, share_surl: '1abc', share_pwd: 'x1y2' });
    expect(composeSourceConfig('share', '  没有链接 ', EMPTY_SOURCE))
      .toBe('{"share_url":"没有链接","share_surl":"","share_pwd":""}');
  });

  it('writes a friend with its folders, leaving out a missing picture and extra keys', () => {
    const source = { ...EMPTY_SOURCE, friend: { uk: 7, uname: '小明', remark: 'r', avatar_url: null },
      friendEntries: [friendEntry(1)] };
    expect(composeSourceConfig('friend', undefined, source)).toBe(
      '{"friend_uk":7,"friend_name":"小明","selected_directories":[{"msg_id":"m1","fs_id":"1","path":"/共享/d1",' +
      '"server_filename":"d1","from_uk":7,"to_uk":1}]}');
    const pictured = { ...source, friend: { ...source.friend, avatar_url: 'https://a/p.png' } };
    expect(JSON.parse(composeSourceConfig('friend', undefined, pictured)).friend_avatar).toBe('https://a/p.png');
  });

  it('writes a group with its folders', () => {
    const source = { ...EMPTY_SOURCE, group: { gid: 'g1', name: '资源群' }, groupEntries: [groupEntry(2)] };
    expect(JSON.parse(composeSourceConfig('group', undefined, source))).toEqual({
      gid: 'g1', group_name: '资源群', selected_directories: [groupEntry(2)],
    });
  });
});

describe('checks before saving', () => {
  it.each([
    ['', '请选择保存目录'], ['/', '保存路径无效: /'], ['///', '保存路径无效: ///'], ['相对/路径', '保存路径无效: 相对/路径'],
    ['/a/../b', '保存路径无效: /a/../b'], ['/a/.', '保存路径无效: /a/.'], ['/同步/电影', null], ['/同步/', null],
    ['/同步 /电影', '保存路径中的目录名首尾不能有空格: /同步 /电影'], ['/同步/ 电影', '保存路径中的目录名首尾不能有空格: /同步/ 电影'],
    ['/同步/电 影', null],
  ])('target %j', (path, problem) => {
    expect(targetPathProblem(path)).toBe(problem);
  });

  it.each([
    [[], '请至少选择一个同步目录'], [['/'], '同步目录无效: /'], [['/a/..'], '同步目录无效: /a/..'],
    [['/a/电影', '/b/电影/'], '同步目录重名，会写入同一个目标文件夹: 电影'], [['/a/电影', '/b/剧集'], null],
  ])('folders %j', (paths, problem) => {
    expect(sourceDirsProblem(paths)).toBe(problem);
  });
});

describe('buildCreateInput', () => {
  it('sends the list of paths and leaves out what the form does not hold', () => {
    expect(buildCreateInput('share', { name: 'n', account_uk: 1, schedule_type: 'interval', interval_seconds: 3600,
      cron_expression: '', created_after_days: 0 }, '{}', ['/a'], '/t', [])).toEqual({
      name: 'n', sync_type: 'share', source_config: '{}', source_selected_dirs: ['/a'], target_path: '/t',
      account_uk: 1, schedule_type: 'interval', interval_seconds: 3600, full_sync: false,
    });
  });

  it('sends rules as JSON text, the age filter and the cron expression when set', () => {
    const rule = { id: 'rule_1', enabled: true, rule_type: 'exclude' as const, target: 'file' as const,
      match_mode: 'glob' as const, pattern: '*.tmp' };
    const input = buildCreateInput('group', { name: 'n', account_uk: 1, schedule_type: 'cron', cron_expression: '0 0 9 * * *',
      created_after_days: 30, full_sync: true }, '{}', [], '/t', [rule]);
    expect(input).toMatchObject({ cron_expression: '0 0 9 * * *', created_after_days: 30, full_sync: true,
      sync_rules: JSON.stringify([rule]) });
    expect('interval_seconds' in input).toBe(false);
  });
});

describe('buildUpdatedTask', () => {
  it('replaces the edited fields and sends the rest as loaded', () => {
    const updated = buildUpdatedTask(TASK, { name: '新', account_uk: 2, schedule_type: 'cron', cron_expression: '0 0 9 * * *',
      interval_seconds: 600, created_after_days: null, full_sync: false }, '{"x":1}', ['/a', '/b'], '/新', []);
    expect(updated).toMatchObject({ id: 't1', name: '新', status: 'running', enabled: true, total_runs: 3, sort_order: 2,
      source_config: '{"x":1}', source_selected_dirs: '["/a","/b"]', target_path: '/新', account_uk: 2,
      schedule_type: 'cron', cron_expression: '0 0 9 * * *', full_sync: false, page_size: 1000, next_run_at: 6 });
    expect('sync_rules' in updated).toBe(false);
    expect('created_after_days' in updated).toBe(false);
  });
});

describe('loadTask', () => {
  it('reads a share task back, with its link from the configuration', () => {
    const loaded = loadTask({ ...TASK, source_config: '{"share_url":"u","share_surl":"1abc","share_pwd":"p"}',
      source_selected_dirs: '["/a"]' }, 'share');
    expect(loaded.source.link).toEqual({ surl: '1abc', pwd: 'p', raw_url: 'u' });
    expect(loaded.source.paths).toEqual(['/a']);
    expect(loaded.fields).toMatchObject({ name: '旧', share_link: 'u', interval_seconds: 600, created_after_days: 7 });
    expect(loaded.rules).toEqual([{ id: 'r' }]);
  });

  it('reads a friend task with its folders, and survives broken texts', () => {
    const config = JSON.stringify({ friend_uk: 7, friend_name: '小明', selected_directories: [friendEntry(1)] });
    const loaded = loadTask({ ...TASK, sync_type: 'friend', source_config: config, source_selected_dirs: 'x' }, 'friend');
    expect(loaded.source.friend).toEqual({ uk: 7, uname: '小明', remark: '', avatar_url: null });
    expect(loaded.source.paths).toEqual(['/共享/d1']);
    const broken = loadTask({ ...TASK, sync_type: 'group', source_config: 'nope', sync_rules: '{' }, 'group');
    expect(broken.source.group).toEqual({ gid: '', name: '' });
    expect(broken.rules).toEqual([]);
  });

  it('drops a closed folder from the paths and the entries', () => {
    const source = { ...EMPTY_SOURCE, groupEntries: [groupEntry(1), groupEntry(2), groupEntry(3)],
      paths: ['/群/d1', '/群/d2', '/群/d3'] };
    const left = withoutPath(source, '/群/d2');
    expect(left.paths).toEqual(['/群/d1', '/群/d3']);
    expect(left.groupEntries.map((e) => e.msg_id)).toEqual(['m1', 'm3']);
  });
});
