// The rate-limit table: which rows, in which order, and how an edit lands in the configuration.
import type { BatchConfig, RateLimitEntry } from './types';

export const PATH_ORDER = [
  'filemanager', 'file_list', 'create_folder', 'get_bdstoken', 'share_verify', 'share_list', 'share_transfer',
  'share_pset', 'share_record', 'share_cancel', 'task_query', 'mbox_msg_shareinfo', 'mbox_msg_transfer',
  'mbox_group_shareinfo', 'mbox_group_transfer', 'mbox_group_list', 'mbox_group_listshare',
];

export const GROUP_ORDER = ['文件管理', '分享操作', '异步任务状态查询', '好友文件', '群组文件'];

export const OTHER_GROUP = '其他';
export const DEFAULT_ROW_KEY = 'default';

export type RowKind = 'default' | 'group-head' | 'member';

export interface RateLimitRow {
  key: string;
  kind: RowKind;
  label: string;
  entry: RateLimitEntry;
}

// Position in a fixed list; what the list lacks comes first.
const rank = (list: string[], item: string) => {
  const index = list.indexOf(item);
  return index < 0 ? -1 : index;
};

export function buildRateLimitRows(config: BatchConfig): RateLimitRow[] {
  const { default: fallback, paths } = config.api_rate_limit;
  const rows: RateLimitRow[] = [
    { key: DEFAULT_ROW_KEY, kind: 'default', label: fallback.name || DEFAULT_ROW_KEY, entry: fallback },
  ];
  const sorted = Object.entries(paths)
    .map(([key, entry], arrival) => ({ key, entry, arrival, group: entry.group || OTHER_GROUP }))
    .sort((a, b) => rank(PATH_ORDER, a.key) - rank(PATH_ORDER, b.key) || a.arrival - b.arrival);

  const groups = new Map<string, typeof sorted>();
  for (const item of sorted) {
    const members = groups.get(item.group) ?? [];
    members.push(item);
    groups.set(item.group, members);
  }
  const groupNames = [...groups.keys()]
    .map((name, arrival) => ({ name, arrival }))
    .sort((a, b) => rank(GROUP_ORDER, a.name) - rank(GROUP_ORDER, b.name) || a.arrival - b.arrival)
    .map((g) => g.name);

  for (const name of groupNames) {
    groups.get(name)!.forEach((item, index) =>
      rows.push({
        key: item.key,
        kind: index === 0 ? 'group-head' : 'member',
        label: item.entry.name || item.key,
        entry: item.entry,
      }),
    );
  }
  return rows;
}

export type EditableField = 'rate' | 'capacity' | 'concurrency';

// One field of one row, written into a copy of the configuration. An emptied input changes nothing.
export function applyRateLimitEdit(
  config: BatchConfig,
  rowKey: string,
  field: EditableField,
  value: number | null | undefined,
): BatchConfig {
  if (value === null || value === undefined || Number.isNaN(value)) return config;
  const limits = config.api_rate_limit;
  if (rowKey === DEFAULT_ROW_KEY) {
    return { ...config, api_rate_limit: { ...limits, default: { ...limits.default, [field]: value } } };
  }
  const base = limits.paths[rowKey] ?? limits.default;
  return {
    ...config,
    api_rate_limit: { ...limits, paths: { ...limits.paths, [rowKey]: { ...base, [field]: value } } },
  };
}

// What a field may hold before it is sent: a rate of requests per second, and
// whole counts for the bucket and the concurrency, each within sane bounds.
export const FIELD_LIMITS: Record<EditableField, { label: string; min: number; max: number; whole: boolean }> = {
  rate: { label: '速率', min: 0.01, max: 100, whole: false },
  capacity: { label: '桶容量', min: 1, max: 1000, whole: true },
  concurrency: { label: '并发数', min: 1, max: 100, whole: true },
};

export function fieldProblem(field: EditableField, value: number): string | null {
  const limit = FIELD_LIMITS[field];
  const inRange = Number.isFinite(value) && value >= limit.min && value <= limit.max;
  if (limit.whole) {
    return inRange && Number.isInteger(value) ? null : `${limit.label}必须是 ${limit.min} 到 ${limit.max} 之间的整数`;
  }
  return inRange ? null : `${limit.label}必须在 ${limit.min} 到 ${limit.max} 之间`;
}

// The first value of the table that may not be saved, as a message naming its row.
export function rateLimitProblem(rows: RateLimitRow[]): string | null {
  for (const row of rows) {
    for (const field of Object.keys(FIELD_LIMITS) as EditableField[]) {
      const problem = fieldProblem(field, row.entry[field]);
      if (problem) return `「${row.label}」的${problem}`;
    }
  }
  return null;
}
