// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AnnouncementsValue } from './AnnouncementProvider';
import type { AnnouncementItem } from './types';

const provided: { value: Partial<AnnouncementsValue> } = { value: {} };
vi.mock('./AnnouncementProvider', () => ({ useAnnouncements: () => provided.value }));

import { AnnouncementPopup } from './AnnouncementPopup';

const item = (id: number, over: Partial<AnnouncementItem> = {}): AnnouncementItem => ({
  id, title: `公告${id}`, content: `内容${id}`, type: 'feature', priority: 1, version: null, update_strategy: null,
  changelog: null, download_url: null, created_at: '2026-12-01T00:00:00Z', expires_at: null, ...over,
});

function provide(announcements: AnnouncementItem[], read: Set<number>) {
  provided.value = {
    announcements,
    isRead: (id) => read.has(id),
    markAsRead: (id) => void read.add(id),
    performUpdate: async () => undefined,
  };
}

const shownTitle = () => document.querySelector('.announcement-popup .ant-modal-title')?.textContent ?? null;

afterEach(() => cleanup());

describe('AnnouncementPopup', () => {
  it('a check that rebuilds the queue while a notice is shown: the shown one goes, the new start-up notice comes next', async () => {
    const read = new Set<number>();
    const feature = item(1);
    const other = item(2, { created_at: '2026-11-01T00:00:00Z' });
    provide([feature, other], read);
    const view = render(<AnnouncementPopup />);
    expect(shownTitle()).toContain('公告1');

    // The 300-second check brings a start-up notice; the queue is rebuilt
    // with the shown notice still unread in it.
    const startup = item(3, { type: 'startup', priority: 0 });
    provide([feature, other, startup], read);
    view.rerender(<AnnouncementPopup />);
    expect(shownTitle()).toContain('公告1');

    const seen: string[] = [];
    for (let i = 0; i < 3; i += 1) {
      const button = screen.getAllByRole('button', { name: /确\s*认/ }).at(-1)!;
      await act(async () => button.click());
      const title = shownTitle()?.match(/公告\d/)?.[0];
      if (title) seen.push(title);
    }
    expect(seen).toEqual(['公告3', '公告2']);
    expect([...read].sort()).toEqual([1, 2, 3]);
  });
});
