// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { badgeText, buildPopupQueue, pickUpdateAnnouncement } from './popupQueue';
import { addSessionRead, forgetLastingReads, loadReadSet, READ_KEY, saveReadSet } from './readMarks';
import { applyDownloadEvent, formatUpdateSize, NO_PROGRESS, progressText } from './updateProgress';
import { shownCrashText } from './crashText';
import type { AnnouncementItem } from './types';

const item = (id: number, over: Partial<AnnouncementItem> = {}): AnnouncementItem => ({
  id, title: `#${id}`, content: '', type: 'feature', priority: 1, version: null, update_strategy: null,
  changelog: null, download_url: null, created_at: '2026-12-01T00:00:00Z', expires_at: null, ...over,
});

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('read marks', () => {
  it('join the local list and the session list; a broken store reads as nothing read', () => {
    localStorage.setItem(READ_KEY, '[1,2]');
    sessionStorage.setItem(READ_KEY, '[9]');
    expect([...loadReadSet()].sort()).toEqual([1, 2, 9]);
    localStorage.setItem(READ_KEY, '{not json');
    expect(loadReadSet().size).toBe(0);
    localStorage.setItem(READ_KEY, '{"a":1}');
    expect(loadReadSet().size).toBe(0);
  });

  it('start-up notices lose their lasting marks and legacy keys, and keep session ones', () => {
    localStorage.setItem(READ_KEY, '[1,5]');
    localStorage.setItem('announcement_read_5', 'true');
    localStorage.setItem('announcement_read_1', 'true');
    addSessionRead(5);
    addSessionRead(5);
    expect(sessionStorage.getItem(READ_KEY)).toBe('[5]');
    forgetLastingReads([5]);
    expect(localStorage.getItem(READ_KEY)).toBe('[1]');
    expect(localStorage.getItem('announcement_read_5')).toBeNull();
    expect(localStorage.getItem('announcement_read_1')).toBe('true');
    expect(loadReadSet().has(5)).toBe(true);
    saveReadSet([3]);
    expect(localStorage.getItem(READ_KEY)).toBe('[3]');
  });
});

describe('pop-up queue', () => {
  it('puts start-up notices first, then forced updates, then the rest, by priority then newest', () => {
    const list = [
      item(1, { type: 'maintenance', priority: 5 }),
      item(2, { type: 'update', update_strategy: 'forced', priority: 1, created_at: '2026-12-01T00:00:00Z' }),
      item(3, { type: 'update', update_strategy: 'forced', priority: 1, created_at: '2026-12-03T00:00:00Z' }),
      item(4, { type: 'startup', priority: 0 }),
      item(5, { type: 'update', update_strategy: 'forced', priority: 3 }),
      item(6, { type: 'feature', priority: 0 }),
      item(7, { type: 'update', priority: 2 }),
      item(8, { type: 'promotion', priority: 9 }),
    ];
    expect(buildPopupQueue(list, (id) => id === 8).map((a) => a.id)).toEqual([4, 5, 3, 2, 1, 7]);
  });

  it('offers the update of highest priority, the latest on a tie, read or not', () => {
    const list = [
      item(1, { type: 'update', priority: 2, created_at: '2026-12-01T00:00:00Z' }),
      item(2, { type: 'update', priority: 2, created_at: '2026-12-05T00:00:00Z' }),
      item(3, { type: 'update', priority: 1, created_at: '2026-12-09T00:00:00Z' }),
      item(4, { type: 'feature', priority: 9 }),
    ];
    expect(pickUpdateAnnouncement(list)?.id).toBe(2);
    expect(pickUpdateAnnouncement([item(4)])).toBeNull();
  });

  it('writes counts above 99 as 99+', () => {
    expect([0, 1, 99, 100, 1000].map(badgeText)).toEqual(['0', '1', '99', '99+', '99+']);
  });
});

describe('update progress', () => {
  it('stays below 100 % until Finished, and at 0 % with an unknown total', () => {
    let p = applyDownloadEvent(NO_PROGRESS, { event: 'Started', data: { contentLength: 1000 } });
    p = applyDownloadEvent(p, { event: 'Progress', data: { chunkLength: 400 } });
    expect(p).toEqual({ percent: 40, downloaded: 400, total: 1000 });
    p = applyDownloadEvent(p, { event: 'Progress', data: { chunkLength: 600 } });
    expect(p.percent).toBe(99);
    expect(applyDownloadEvent(p, { event: 'Finished' })).toEqual({ percent: 100, downloaded: 1000, total: 1000 });

    let unknown = applyDownloadEvent(NO_PROGRESS, { event: 'Started', data: {} });
    unknown = applyDownloadEvent(unknown, { event: 'Progress', data: { chunkLength: 5000 } });
    expect(unknown).toEqual({ percent: 0, downloaded: 5000, total: 0 });
    expect(progressText(unknown)).toBe('正在下载... ');
    expect(progressText(p)).toBe('正在下载... 1000 B / 1000 B');
    expect(progressText({ percent: 100, downloaded: 1, total: 1 })).toBe('下载完成，正在安装...');
  });

  it('writes sizes in B, KB, then MB, with no zeros after the point', () => {
    const cases: [number, string][] = [
      [0, '0 B'], [1023, '1023 B'], [1024, '1 KB'], [1536, '1.5 KB'],
      [1024 * 1024 - 1, '1024 KB'], [1024 * 1024, '1 MB'], [5 * 1024 ** 3, '5120 MB'],
    ];
    for (const [bytes, text] of cases) expect(formatUpdateSize(bytes)).toBe(text);
  });
});

describe('crash text', () => {
  it('cuts after 500 code points, never inside a character', () => {
    expect(shownCrashText('a'.repeat(500))).toBe('a'.repeat(500));
    expect(shownCrashText('a'.repeat(501))).toBe(`${'a'.repeat(500)}\n...`);
    const emoji = '😀'.repeat(501);  // two UTF-16 units each
    expect(shownCrashText(emoji)).toBe(`${'😀'.repeat(500)}\n...`);
    expect(shownCrashText('😀'.repeat(300))).toBe('😀'.repeat(300));
  });
});
