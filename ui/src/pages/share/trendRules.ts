// The rules of the trend charts that the share list's dialog and the monitor
// tab share: range keys and their spans, time labels by span, and, for spans
// over a week, one point per local day.

export type RangeKey = '1d' | '7d' | '30d' | 'all';
export type CustomRange = [number, number] | null;

export const RANGE_KEYS: { key: RangeKey; label: string }[] = [
  { key: '1d', label: '近1天' },
  { key: '7d', label: '近7天' },
  { key: '30d', label: '近30天' },
  { key: 'all', label: '全部' },
];

const DAY = 86_400;
const WEEK = 604_800;
const SPANS: Record<RangeKey, number> = { '1d': DAY, '7d': WEEK, '30d': 2_592_000, all: 31_536_000 };

export const SERIES = [
  { name: '浏览量', color: '#3b82f6' },
  { name: '下载量', color: '#f97316' },
  { name: '转存量', color: '#a855f7' },
] as const;

export interface ChartRow { time: string; value: number; series: string }

export function rangeSpan(key: RangeKey, custom: CustomRange): number {
  return custom ? custom[1] - custom[0] : SPANS[key];
}

// The range a chart shows: the custom one, or the key's up to now; "全部" starts at 0.
export function rangeBounds(key: RangeKey, custom: CustomRange, now: number): [number, number] {
  if (custom) return custom;
  return key === 'all' ? [0, now] : [now - SPANS[key], now];
}

const two = (n: number) => String(n).padStart(2, '0');

export function timeLabel(unixSeconds: number, span: number): string {
  const d = new Date(unixSeconds * 1000);
  const day = `${d.getMonth() + 1}/${d.getDate()}`;
  if (span <= DAY) return `${day} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  if (span <= WEEK) return `${day} ${two(d.getHours())}:${two(d.getMinutes())}`;
  return day;
}

const localDate = (unixSeconds: number) => {
  const d = new Date(unixSeconds * 1000);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
};

// The latest point of each local day (the first one seen on a tie), ascending by time.
export function latestPerDay<T>(points: T[], timeOf: (point: T) => number): T[] {
  const days = new Map<string, T>();
  for (const point of points) {
    const key = localDate(timeOf(point));
    const kept = days.get(key);
    if (!kept || timeOf(point) > timeOf(kept)) days.set(key, point);
  }
  return [...days.values()].sort((a, b) => timeOf(a) - timeOf(b));
}

// Chart rows of points sorted by time: over a week, one point per day; each
// point gives one row per series. The chart places points by their label, so
// two points that would share one (two collections in one minute) carry their
// seconds instead of being drawn as one upright line.
export function chartRows<T>(points: T[], span: number, timeOf: (point: T) => number,
  values: (point: T) => [number, number, number]): ChartRow[] {
  const sorted = [...points].sort((a, b) => timeOf(a) - timeOf(b));
  const shown = span > WEEK ? latestPerDay(sorted, timeOf) : sorted;
  const labels = shown.map((point) => timeLabel(timeOf(point), span));
  const shared = new Set(labels.filter((label, i) => labels.indexOf(label) !== i));
  return shown.flatMap((point, n) => {
    const label = shared.has(labels[n]) ? timeLabel(timeOf(point), DAY) : labels[n];
    return values(point).map((value, i) => ({ time: label, value, series: SERIES[i].name }));
  });
}
