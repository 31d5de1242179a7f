import { describe, expect, it } from 'vitest';
import {
  averageDurationText, durationText, FILE_STATUS_FILTERS, fileSizeText, fileStatusLabel, granularityFor, minuteRange,
  runStatusLabel, successRateText, transferSpeedText, unconfirmedCount,
} from './runDisplay';

describe('durationText', () => {
  it.each([
    [{ duration_ms: 59_940, started_at: 0, finished_at: null }, '59.9s'],
    [{ duration_ms: 125_000, started_at: 0, finished_at: null }, '2m5s'],
    [{ duration_ms: 119_600, started_at: 0, finished_at: null }, '2m0s'],
    [{ duration_ms: null, started_at: 100, finished_at: 165 }, '1m5s'],
    [{ duration_ms: 0, started_at: 100, finished_at: 130 }, '30s'],
    [{ duration_ms: null, started_at: 100, finished_at: null }, '-'],
  ])('%j', (run, text) => {
    expect(durationText(run)).toBe(text);
  });
});

describe('figures', () => {
  it.each([
    [30, 12_000, '2.5f/s'], [30, 0, '0'], [30, null, '0'],
  ])('transfer speed of %s files in %s ms', (files, ms, text) => {
    expect(transferSpeedText(files, ms)).toBe(text);
  });

  it.each([[0, '-'], [null, '-'], [100, '100 B'], [2048, '2 KB'], [1_572_864, '1.5 MB'],
    [4_294_967_296, '4 GB']])('file size %s', (size, text) => {
    expect(fileSizeText(size)).toBe(text);
  });

  it.each([
    ['近1天', 24 * 3600, 'hour'], ['近3天', 72 * 3600, 'day'], ['one second more than a day', 86_401, 'day'],
  ])('granularity of %s', (_, span, granularity) => {
    expect(granularityFor(1000, 1000 + span)).toBe(granularity);
  });

  it('reads a custom range from 10:00 to 10:00 the next day as more than a day', () => {
    const start = Date.UTC(2024, 0, 1, 10, 0, 30);
    const range = minuteRange(start, start + 86_400_000);
    expect(range.end - range.start).toBe(86_459);
    expect(granularityFor(range.start, range.end)).toBe('day');
  });

  const run = (status: string, duration_ms: number | null) => ({ status, duration_ms }) as never;

  it.each([
    ['no runs at all', 0, [run('success', 1000)], '-'],
    ['success and partial count as good', 5, [run('success', 1), run('partial', 1), run('failed', 1), run('cancelled', 1)],
      '50.0%'],
    ['no recent runs', 5, [], '0.0%'],
  ])('success rate: %s', (_, total_runs, recent_logs, text) => {
    expect(successRateText({ total_runs, recent_logs })).toBe(text);
  });

  it.each([
    [[], '-'], [[run('success', 0), run('success', null)], '-'], [[run('success', 1000), run('success', 2500), run('x', 0)], '1.8秒'],
  ])('average duration of %j', (runs, text) => {
    expect(averageDurationText(runs)).toBe(text);
  });

  it('shows an unlisted status as it is', () => {
    expect(runStatusLabel('partial')).toEqual({ text: '部分完成', color: 'orange' });
    expect(runStatusLabel('odd')).toEqual({ text: 'odd', color: 'default' });
  });
});

describe('unconfirmed writes', () => {
  it('labels a record whose answer was lost and offers it as a filter', () => {
    expect(fileStatusLabel('unconfirmed')).toEqual({ text: '未确认', color: 'gold' });
    expect(FILE_STATUS_FILTERS).toContainEqual({ text: '未确认', value: 'unconfirmed' });
  });

  it('counts 0 for a run stored before the count was kept', () => {
    expect(unconfirmedCount({ files_unconfirmed: 3 })).toBe(3);
    expect(unconfirmedCount({})).toBe(0);
  });
});
