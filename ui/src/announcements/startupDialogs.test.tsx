// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../testing/antdJsdom';
import type { AnnouncementsValue } from './AnnouncementProvider';
import type { AnnouncementItem } from './types';

const crash = vi.hoisted(() => ({ deliver: null as null | ((text: string) => void) }));
vi.mock('../bridge', () => ({
  invoke: vi.fn(async () => null),
  listen: vi.fn(async (_name: string, handler: (event: { payload: unknown }) => void) => {
    crash.deliver = (text) => handler({ payload: text });
    return () => undefined;
  }),
}));
const provided: { value: Partial<AnnouncementsValue> } = { value: {} };
vi.mock('./AnnouncementProvider', () => ({ useAnnouncements: () => provided.value }));

const { AnnouncementPopup } = await import('./AnnouncementPopup');
const { CrashReportDialog } = await import('./CrashReportDialog');
const { DialogTurnsProvider } = await import('./useDialogTurn');
const { AnnouncementTitle } = await import('./AnnouncementParts');

const item = (id: number, over: Partial<AnnouncementItem> = {}): AnnouncementItem => ({
  id, title: `公告${id}`, content: `内容${id}`, type: 'feature', priority: 1, version: null, update_strategy: null,
  changelog: null, download_url: null, created_at: '2026-12-01T00:00:00Z', expires_at: null, ...over,
});

beforeAll(stubMatchMedia);
afterEach(() => cleanup());

const openTitles = () => [...document.querySelectorAll('.ant-modal-title')].map((title) => title.textContent);

describe('start-up dialogs', { timeout: 60_000 }, () => {
  it('open one at a time: the crash report, then each pop-up as the one before closes', async () => {
    const read = new Set<number>();
    provided.value = {
      announcements: [item(1, { type: 'startup', title: '欢迎' }),
        item(2, { type: 'update', title: '新版本 v9.9.9', version: '9.9.9', update_strategy: 'optional' })],
      isRead: (id) => read.has(id),
      markAsRead: (id) => void read.add(id),
      performUpdate: async () => undefined,
    };
    render(<App><DialogTurnsProvider><AnnouncementPopup /><CrashReportDialog /></DialogTurnsProvider></App>);
    await act(async () => crash.deliver?.('=== CRASH REPORT ==='));
    // The pop-up was open first; the crash report takes its place.
    expect(openTitles()).toEqual(['检测到程序异常']);

    const seen: (string | null)[] = [];
    for (const button of ['忽略', '确认', '稍后提醒']) {
      seen.push(...openTitles());
      await act(async () => { fireEvent.click(screen.getByRole('button', { name: new RegExp(button.split('').join('\\s?')) })); });
    }
    expect(openTitles()).toEqual([]);
    expect(seen.filter((title) => title !== '检测到程序异常')).toEqual(['系统公告欢迎', '版本更新新版本 v9.9.9']);
  });

  it.each([
    ['新版本 v9.9.9', '9.9.9', '新版本 v9.9.9'],
    ['新版本 9.9.9 发布', '9.9.9', '新版本 9.9.9 发布'],
    ['新版本', '9.9.9', '新版本v9.9.9'],
    ['新版本 v9.9.10', '9.9.1', '新版本 v9.9.10v9.9.1'],
  ])('title %j with version %s reads %j', (title, version, shown) => {
    render(<AnnouncementTitle item={item(1, { type: 'feature', title, version })} />);
    expect(document.querySelector('.announcement-title')?.textContent).toBe(`新功能${shown}`);
  });
});
