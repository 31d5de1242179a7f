import { beforeAll, describe, expect, it, vi } from 'vitest';
import { chartRows, latestPerDay, rangeBounds, rangeSpan, timeLabel } from './trendRules';

// Labels and days are local: the rules are checked in one fixed zone.
beforeAll(() => { vi.stubEnv('TZ', 'Asia/Shanghai'); });

// 2024-03-05 08:09:10 in Shanghai.
const T = Date.UTC(2024, 2, 5, 0, 9, 10) / 1000;
const HOUR = 3600;

describe('trend chart rules', () => {
  it.each([
    ['1d', null, 86_400],
    ['7d', null, 604_800],
    ['30d', null, 2_592_000],
    ['all', null, 31_536_000],
    ['7d', [100, 400] as [number, number], 300],
  ] as const)('the span of %s (custom %j) is %d s', (key, custom, span) => {
    expect(rangeSpan(key, custom)).toBe(span);
  });

  it('bounds a key up to now, "全部" from 0, and a custom range as chosen', () => {
    expect(rangeBounds('1d', null, 1_000_000)).toEqual([913_600, 1_000_000]);
    expect(rangeBounds('30d', null, 3_000_000)).toEqual([408_000, 3_000_000]);
    expect(rangeBounds('all', null, 5)).toEqual([0, 5]);
    expect(rangeBounds('1d', [7, 9], 1_000_000)).toEqual([7, 9]);
  });

  it.each([
    [86_400, '3/5 08:09:10'],
    [86_401, '3/5 08:09'],
    [604_800, '3/5 08:09'],
    [604_801, '3/5'],
    [31_536_000, '3/5'],
  ])('a span of %d s labels a time as %s', (span, label) => {
    expect(timeLabel(T, span)).toBe(label);
  });

  it('keeps the latest point of each local day, the first one on a tie, ascending', () => {
    const points = [
      { id: 'b', t: T + 2 * HOUR },
      { id: 'next-day', t: T + 16 * HOUR }, // 00:09:10 the next local day
      { id: 'a', t: T },
      { id: 'tie-first', t: T + 5 * HOUR },
      { id: 'tie-second', t: T + 5 * HOUR },
      { id: 'earlier-day', t: T - 9 * HOUR }, // 23:09:10 the day before
    ];
    expect(latestPerDay(points, (p) => p.t).map((p) => p.id)).toEqual(['earlier-day', 'tie-first', 'next-day']);
  });

  it('six points of one day over 30 days give one point labelled with the date only', () => {
    const points = Array.from({ length: 6 }, (_, i) => ({ ts: T + i * HOUR, v: i, d: 10 + i, t: 20 + i }));
    const rows = chartRows(points.reverse(), rangeSpan('30d', null), (p) => p.ts, (p) => [p.v, p.d, p.t]);
    expect(rows).toEqual([
      { time: '3/5', value: 5, series: '浏览量' },
      { time: '3/5', value: 15, series: '下载量' },
      { time: '3/5', value: 25, series: '转存量' },
    ]);
    const day = chartRows(points, rangeSpan('1d', null), (p) => p.ts, (p) => [p.v, p.d, p.t]);
    expect(day.filter((r) => r.series === '浏览量').map((r) => r.time)).toEqual(
      ['3/5 08:09:10', '3/5 09:09:10', '3/5 10:09:10', '3/5 11:09:10', '3/5 12:09:10', '3/5 13:09:10']);
  });
});
describe('two collections in one minute', () => {
  it.each([
    ['7d: the two carry their seconds, the others keep minutes', '7d', [T, T + 20, T + HOUR],
      ['3/5 08:09:10', '3/5 08:09:30', '3/5 09:09']],
    ['7d: points a minute apart keep minutes', '7d', [T, T + 60], ['3/5 08:09', '3/5 08:10']],
    ['1d: seconds already tell them apart', '1d', [T, T + 20], ['3/5 08:09:10', '3/5 08:09:30']],
  ] as const)('%s', (_, key, times, labels) => {
    const points = times.map((ts, v) => ({ ts, v }));
    const rows = chartRows(points, rangeSpan(key, null), (p) => p.ts, (p) => [p.v, p.v, p.v]);
    const shown = rows.filter((r) => r.series === '浏览量').map((r) => r.time);
    expect(shown).toEqual(labels);
    expect(new Set(shown).size).toBe(times.length);
  });
});
