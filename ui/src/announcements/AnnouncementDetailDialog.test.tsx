// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AnnouncementDetailDialog } from './AnnouncementDetailDialog';
import type { AnnouncementItem } from './types';

// Unmounted before jsdom goes, so no late render of the lazily loaded text finds no window.
afterEach(() => cleanup());

describe('AnnouncementDetailDialog', () => {
  it('closes with Escape as with 关闭', async () => {
    const onClose = vi.fn();
    const item = { id: 1, type: 'promotion', title: '维护通知', content: '今晚维护', created_at: '2026-12-17T08:00:00Z' };
    render(<AnnouncementDetailDialog item={item as unknown as AnnouncementItem} onClose={onClose} onUpdate={() => {}} />);
    await screen.findByText('维护通知');
    // The Markdown bundle has loaded and drawn; on a busy machine its lazy
    // load can take longer than findByText's one second.
    await screen.findByText('今晚维护', {}, { timeout: 15_000 });
    fireEvent.keyDown(document.querySelector('.ant-modal-wrap')!, { key: 'Escape', code: 'Escape', keyCode: 27 });
    expect(onClose).toHaveBeenCalledOnce();
  });
});
