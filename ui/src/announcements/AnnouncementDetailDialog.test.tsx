// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { AnnouncementDetailDialog } from './AnnouncementDetailDialog';
import type { AnnouncementItem } from './types';

describe('AnnouncementDetailDialog', () => {
  it('closes with Escape as with 关闭', async () => {
    const onClose = vi.fn();
    const item = { id: 1, type: 'promotion', title: '维护通知', content: '今晚维护', created_at: '2026-12-17T08:00:00Z' };
    render(<AnnouncementDetailDialog item={item as unknown as AnnouncementItem} onClose={onClose} onUpdate={() => {}} />);
    await screen.findByText('维护通知');
    fireEvent.keyDown(document.querySelector('.ant-modal-wrap')!, { key: 'Escape', code: 'Escape', keyCode: 27 });
    expect(onClose).toHaveBeenCalledOnce();
  });
});
