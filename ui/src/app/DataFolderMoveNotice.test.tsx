// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../testing/antdJsdom';

const events = vi.hoisted(() => ({ deliver: null as null | ((payload: unknown) => void), names: [] as string[] }));
vi.mock('../bridge', () => ({
  listen: vi.fn(async (name: string, handler: (event: { payload: unknown }) => void) => {
    events.names.push(name);
    events.deliver = (payload) => handler({ payload });
    return () => undefined;
  }),
}));

const { DataFolderMoveNotice } = await import('./DataFolderMoveNotice');

beforeAll(stubMatchMedia);
afterEach(() => cleanup());

describe('the notice of a data-folder move that did not happen', () => {
  it('says which folder was chosen, why the move failed and which folder is still in use, until closed', async () => {
    render(<DataFolderMoveNotice />);
    expect(screen.queryByTestId('data-folder-move-failed')).toBeNull();
    await act(async () =>
      events.deliver?.({ target: '/mnt/new', folder: '/home/u/.local/share/vextral', reason: '目标目录中的 vextral.db 是符号链接' }));
    const notice = screen.getByTestId('data-folder-move-failed');
    expect(events.names).toEqual(['data-folder-move-failed']);
    expect(notice.textContent).toContain('数据目录未迁移');
    expect(notice.textContent).toContain('未能把数据迁移到 /mnt/new：目标目录中的 vextral.db 是符号链接');
    expect(notice.textContent).toContain('程序仍在使用原数据目录 /home/u/.local/share/vextral');
    await act(async () => { fireEvent.click(notice.querySelector('.ant-alert-close-icon')!); });
    expect(screen.queryByTestId('data-folder-move-failed')).toBeNull();
  });

  it.each([
    ['a text', 'failed'],
    ['a record without its reason', { target: '/a', folder: '/b' }],
    ['nothing', null],
  ])('shows nothing for %s', async (_, payload) => {
    render(<DataFolderMoveNotice />);
    await act(async () => events.deliver?.(payload));
    expect(screen.queryByTestId('data-folder-move-failed')).toBeNull();
  });
});
