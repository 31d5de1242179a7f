// The dashboard's time range and the rows its charts draw.
import { runStatusLabel, type Granularity, granularityFor } from './runDisplay';
import type { BaiduSyncDailyStat } from './types';

export const PRESETS: { key: string; label: string; hours: number }[] = [
  { key: '6h', label: '近6h', hours: 6 },
  { key: '12h', label: '近12h', hours: 12 },
  { key: '1d', label: '近1天', hours: 24 },
  { key: '3d', label: '近3天', hours: 72 },
  { key: '7d', label: '近7天', hours: 168 },
  { key: '1m', label: '近1月', hours: 720 },
  { key: '3m', label: '近3月', hours: 2160 },
];
export const DEFAULT_PRESET = '7d';
export const CUSTOM = 'custom';
export const POLL_MS = 15_000;

export interface StatsRange {
  start: number;
  end: number;
  granularity: Granularity;
}

// A preset ends now; a custom range stands until replaced, and "自定义" without one is the last week.
export function statsRange(preset: string, custom: { start: number; end: number } | null, nowSeconds: number): StatsRange {
  const hours = PRESETS.find((p) => p.key === preset)?.hours ?? 168;
  const range = preset === CUSTOM && custom ? custom : { start: nowSeconds - hours * 3600, end: nowSeconds };
  return { ...range, granularity: granularityFor(range.start, range.end) };
}

export const TREND_SERIES: { key: keyof BaiduSyncDailyStat; name: string; color: string }[] = [
  { key: 'total_new', name: '新增文件', color: '#1677ff' },
  { key: 'total_skipped', name: '跳过文件', color: '#52c41a' },
  { key: 'total_deleted', name: '删除文件', color: '#faad14' },
  { key: 'total_renamed', name: '重命名文件', color: '#722ed1' },
  { key: 'total_failed', name: '失败文件', color: '#ff4d4f' },
];

export function trendRows(stats: BaiduSyncDailyStat[]): { date: string; series: string; value: number }[] {
  return stats.flatMap((day) => TREND_SERIES.map((s) => ({ date: day.date, series: s.name, value: Number(day[s.key]) })));
}

// The ring's slices in the colours the run statuses have everywhere else:
// 成功 green, 失败 red, 部分完成 orange, 运行中 blue, others grey.
const SLICE_COLOURS: Record<string, string> = {
  green: '#52c41a', red: '#ff4d4f', orange: '#faad14', blue: '#1677ff', default: '#bfbfbf',
};

export function statusSlices(counts: Record<string, number>): { type: string; value: number; color: string }[] {
  return Object.entries(counts).map(([status, value]) => {
    const label = runStatusLabel(status);
    return { type: label.text, value, color: SLICE_COLOURS[label.color] ?? SLICE_COLOURS.default };
  });
}

export const slicesTotal = (slices: { value: number }[]) => slices.reduce((sum, slice) => sum + slice.value, 0);

export const execRows = (stats: BaiduSyncDailyStat[]) => stats.map((day) => ({ date: day.date, value: day.exec_count }));

export const durationRows = (stats: BaiduSyncDailyStat[]) =>
  stats.map((day) => ({ date: day.date, value: Math.round((day.avg_duration_ms ?? 0) / 1000) }));
