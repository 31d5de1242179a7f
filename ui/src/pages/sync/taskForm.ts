// What the task form sends: the source configuration text, the create input
// and the edited task, and the checks of the folders before anything is sent.
import { lastSegment } from './folderTags';
import type {
  BaiduFriend, BaiduGroup, BaiduSyncTask, CreateBaiduSyncTaskInput, FriendDirectorySelection,
  GroupDirectorySelection, ParsedShareLink, SyncRule, SyncType,
} from './types';

export interface TaskFormFields {
  account_uk?: number;
  name?: string;
  share_link?: string;
  schedule_type?: string;
  interval_seconds?: number | null;
  cron_expression?: string | null;
  created_after_days?: number | null;
  full_sync?: boolean;
}

export const NEW_TASK_FIELDS: TaskFormFields = { schedule_type: 'interval', interval_seconds: 3600, full_sync: false };

export interface SourceState {
  link: ParsedShareLink | null;
  friend: BaiduFriend | null;
  group: BaiduGroup | null;
  friendEntries: FriendDirectorySelection[];
  groupEntries: GroupDirectorySelection[];
  paths: string[];
}

export const EMPTY_SOURCE: SourceState = { link: null, friend: null, group: null, friendEntries: [], groupEntries: [], paths: [] };

const friendSelection = (e: FriendDirectorySelection): FriendDirectorySelection =>
  ({ msg_id: e.msg_id, fs_id: e.fs_id, path: e.path, server_filename: e.server_filename, from_uk: e.from_uk, to_uk: e.to_uk });
const groupSelection = (e: GroupDirectorySelection): GroupDirectorySelection =>
  ({ gid: e.gid, msg_id: e.msg_id, fs_id: e.fs_id, path: e.path, server_filename: e.server_filename, from_uk: e.from_uk });

export function composeSourceConfig(syncType: string, linkText: string | undefined, source: SourceState): string {
  if (syncType === 'friend') {
    const { friend } = source;
    return JSON.stringify({
      friend_uk: friend?.uk ?? 0,
      friend_name: friend?.uname ?? '',
      ...(friend?.avatar_url ? { friend_avatar: friend.avatar_url } : {}),
      selected_directories: source.friendEntries.map(friendSelection),
    });
  }
  if (syncType === 'group') {
    return JSON.stringify({
      gid: source.group?.gid ?? '',
      group_name: source.group?.name ?? '',
      selected_directories: source.groupEntries.map(groupSelection),
    });
  }
  return JSON.stringify({
    share_url: source.link?.raw_url || linkText?.trim() || '',
    share_surl: source.link?.surl ?? '',
    share_pwd: source.link?.pwd ?? '',
  });
}

// The back end refuses these too; the form says so before sending. Each pass
// writes into the target folder named by its source folder's last segment.
export function targetPathProblem(path: string): string | null {
  if (!path) return '请选择保存目录';
  const segments = path.split('/').filter(Boolean);
  if (!path.startsWith('/') || segments.length === 0 || segments.some((s) => s === '.' || s === '..')) {
    return `保存路径无效: ${path}`;
  }
  // The drive names a folder without them, so "/a /b" would be another task's "/a/b".
  if (segments.some((s) => s.startsWith(' ') || s.endsWith(' '))) return `保存路径中的目录名首尾不能有空格: ${path}`;
  return null;
}

export function sourceDirsProblem(paths: string[]): string | null {
  if (paths.length === 0) return '请至少选择一个同步目录';
  const seen = new Set<string>();
  for (const path of paths) {
    const segment = lastSegment(path);
    if (segment === '/' || segment === '.' || segment === '..') return `同步目录无效: ${path}`;
    if (seen.has(segment)) return `同步目录重名，会写入同一个目标文件夹: ${segment}`;
    seen.add(segment);
  }
  return null;
}

const hasValue = (value: unknown) => value !== undefined && value !== null && value !== '';

export function buildCreateInput(syncType: string, fields: TaskFormFields, sourceConfig: string, paths: string[],
  targetPath: string, rules: SyncRule[]): CreateBaiduSyncTaskInput {
  const input: CreateBaiduSyncTaskInput = {
    name: fields.name ?? '',
    sync_type: syncType,
    source_config: sourceConfig,
    source_selected_dirs: paths,
    target_path: targetPath,
    account_uk: fields.account_uk ?? 0,
    schedule_type: fields.schedule_type ?? 'interval',
    full_sync: fields.full_sync ?? false,
  };
  if (hasValue(fields.interval_seconds)) input.interval_seconds = fields.interval_seconds!;
  if (hasValue(fields.cron_expression)) input.cron_expression = fields.cron_expression!;
  if (rules.length > 0) input.sync_rules = JSON.stringify(rules);
  if (fields.created_after_days) input.created_after_days = fields.created_after_days;
  return input;
}

// The task as loaded, with the edited fields replaced; status, enabled,
// counters and times go back as they were.
export function buildUpdatedTask(task: BaiduSyncTask, fields: TaskFormFields, sourceConfig: string, paths: string[],
  targetPath: string, rules: SyncRule[]): BaiduSyncTask {
  const input = buildCreateInput(task.sync_type, fields, sourceConfig, paths, targetPath, rules);
  const updated: BaiduSyncTask = {
    ...task,
    name: input.name,
    source_config: sourceConfig,
    source_selected_dirs: JSON.stringify(paths),
    target_path: targetPath,
    account_uk: input.account_uk,
    schedule_type: input.schedule_type,
    interval_seconds: input.interval_seconds ?? null,
    cron_expression: input.cron_expression ?? null,
    sync_rules: input.sync_rules ?? null,
    full_sync: input.full_sync ?? false,
    created_after_days: input.created_after_days ?? null,
  };
  for (const key of ['interval_seconds', 'cron_expression', 'sync_rules', 'created_after_days'] as const) {
    if (updated[key] === null) delete updated[key];
  }
  return updated;
}

function parseJson<T>(text: string | null | undefined, fallback: T, accept: (value: unknown) => boolean): T {
  try {
    const value: unknown = JSON.parse(text || 'null');
    return accept(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

const isObject = (value: unknown) => typeof value === 'object' && value !== null && !Array.isArray(value);
const isStringList = (value: unknown) => Array.isArray(value) && value.every((item) => typeof item === 'string');

export interface LoadedTask {
  fields: TaskFormFields;
  source: SourceState;
  targetPath: string;
  rules: SyncRule[];
}

// A stored task back in the form.
export function loadTask(task: BaiduSyncTask, syncType: SyncType): LoadedTask {
  const config = parseJson<Record<string, unknown>>(task.source_config, {}, isObject);
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  let paths = parseJson<string[]>(task.source_selected_dirs, [], isStringList);
  const source: SourceState = { ...EMPTY_SOURCE, paths };
  if (syncType === 'share') {
    source.link = { surl: text(config.share_surl), pwd: text(config.share_pwd), raw_url: text(config.share_url) };
  }
  const selected = Array.isArray(config.selected_directories) ? config.selected_directories : [];
  if (syncType === 'friend') {
    source.friend = {
      uk: typeof config.friend_uk === 'number' ? config.friend_uk : 0, uname: text(config.friend_name), remark: '',
      avatar_url: typeof config.friend_avatar === 'string' ? config.friend_avatar : null,
    };
    if (selected.length > 0) {
      source.friendEntries = selected as FriendDirectorySelection[];
      paths = source.friendEntries.map((e) => e.path);
    }
  }
  if (syncType === 'group') {
    source.group = { gid: text(config.gid), name: text(config.group_name) };
    if (selected.length > 0) {
      source.groupEntries = selected as GroupDirectorySelection[];
      paths = source.groupEntries.map((e) => e.path);
    }
  }
  source.paths = paths;
  return {
    fields: {
      name: task.name, share_link: text(config.share_url), account_uk: task.account_uk,
      schedule_type: task.schedule_type, interval_seconds: task.interval_seconds,
      cron_expression: task.cron_expression, full_sync: task.full_sync, created_after_days: task.created_after_days,
    },
    source,
    targetPath: task.target_path,
    rules: parseJson<SyncRule[]>(task.sync_rules, [], Array.isArray),
  };
}

// Closing a folder's tag drops the path and its entry.
export function withoutPath(source: SourceState, path: string): SourceState {
  return {
    ...source,
    paths: source.paths.filter((p) => p !== path),
    friendEntries: source.friendEntries.filter((e) => e.path !== path),
    groupEntries: source.groupEntries.filter((e) => e.path !== path),
  };
}
