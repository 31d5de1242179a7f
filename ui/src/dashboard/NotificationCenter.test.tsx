// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AnnouncementsValue, CheckOutcome } from '../announcements/AnnouncementProvider';

const provided: { value: Partial<AnnouncementsValue> } = { value: {} };
vi.mock('../announcements/AnnouncementProvider', () => ({ useAnnouncements: () => provided.value }));
vi.mock('../bridge', async (original) => ({ ...(await original<typeof import('../bridge')>()), getVersion: vi.fn() }));

import { getVersion } from '../bridge';
import { NotificationCenter } from './NotificationCenter';

function provide(outcome: CheckOutcome) {
  provided.value = {
    announcements: [], updateAnnouncement: null, unreadCount: 0, loading: false,
    checkForUpdates: async () => outcome, markAsRead: () => undefined, markAllAsRead: () => undefined,
    isRead: () => false, performUpdate: async () => undefined, updateProgress: null, updateError: null,
    clearUpdateError: () => undefined,
  };
}

afterEach(() => cleanup());

describe('the version label', () => {
  it.each([
    { name: 'a check that succeeded', version: '1.0.0', outcome: { ok: true, items: [] }, label: 'v1.0.0', says: '已是最新版本 v1.0.0' },
    { name: 'a check that failed', version: '1.0.0', outcome: { ok: false, reason: '请求公告失败: dns error' }, label: 'v1.0.0',
      says: '检查更新失败: 请求公告失败: dns error' },
    { name: 'a version that cannot be read', version: null, outcome: { ok: true, items: [] }, label: '版本未知', says: '已是最新版本' },
  ] as const)('tells what $name found', async ({ version, outcome, label, says }) => {
    vi.mocked(getVersion).mockImplementation(() => (version ? Promise.resolve(version) : Promise.reject(new Error('no'))));
    provide(outcome as CheckOutcome);
    render(<App><NotificationCenter /></App>);
    const shown = await screen.findByText(label);
    await act(async () => shown.click());
    expect(await screen.findByText(says)).toBeTruthy();
  });
});
