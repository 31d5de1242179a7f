// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

const handlers = new Map<string, (event: { event: string; payload: unknown }) => void>();
vi.mock('../../bridge', async (original) => ({
  ...(await original<typeof import('../../bridge')>()),
  invoke: vi.fn(),
  listen: vi.fn(async (name: string, handler: (event: { event: string; payload: unknown }) => void) => {
    handlers.set(name, handler);
    return () => handlers.delete(name);
  }),
}));

import { invoke } from '../../bridge';
import { AddAccountModal } from './AddAccountModal';
import { stubMatchMedia } from '../../testing/antdJsdom';

beforeAll(stubMatchMedia);

afterEach(() => {
  cleanup();
  handlers.clear();
  vi.mocked(invoke).mockReset();
});

const commands = () => vi.mocked(invoke).mock.calls.map(([name]) => name);

function renderModal(visible: boolean) {
  const onSuccess = vi.fn();
  const view = render(
    <App>
      <AddAccountModal visible={visible} onCancel={() => undefined} onSuccess={onSuccess} />
    </App>,
  );
  return { onSuccess, rerender: (open: boolean) => view.rerender(
    <App>
      <AddAccountModal visible={open} onCancel={() => undefined} onSuccess={onSuccess} />
    </App>,
  ) };
}

describe('AddAccountModal', () => {
  it('drops a login captured while the dialog is closed, and closes a login window left open', async () => {
    vi.mocked(invoke).mockResolvedValue(null);
    const { onSuccess } = renderModal(false);
    await waitFor(() => expect(handlers.has('baidu-login-success')).toBe(true));
    await act(async () => handlers.get('baidu-login-success')!({ event: 'baidu-login-success', payload: { bduss: 'B', stoken: 'S' } }));
    expect(commands()).toEqual(['close_login_window']);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it('completes a login from the window while open', async () => {
    vi.mocked(invoke).mockImplementation(async (name: string) => {
      if (name === 'complete_baidu_login') throw '获取用户信息失败';
      return null;
    });
    const { onSuccess } = renderModal(true);
    await waitFor(() => expect(handlers.has('baidu-login-success')).toBe(true));
    await act(async () => handlers.get('baidu-login-success')!({ event: 'baidu-login-success', payload: { bduss: 'B', stoken: 'S' } }));
    expect(vi.mocked(invoke).mock.calls).toContainEqual(['complete_baidu_login', { bduss: 'B', stoken: 'S' }]);
    await screen.findByText('登录失败');
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it.each([
    { desktop: true, first: '浏览器登录' },
    { desktop: false, first: 'Cookie登录' },
  ])('opens on the tab that can add an account (desktop: $desktop)', async ({ desktop, first }) => {
    const host = window as unknown as { webkit?: unknown };
    if (desktop) host.webkit = { messageHandlers: { vextralWindow: {} } };
    try {
      vi.mocked(invoke).mockResolvedValue(null);
      renderModal(true);
      expect(screen.getByRole('tab', { name: first }).getAttribute('aria-selected')).toBe('true');
      fireEvent.click(screen.getByRole('tab', { name: '浏览器登录' }));
      const scan = screen.getByRole('button', { name: /扫码登录/ }) as HTMLButtonElement;
      expect(scan.disabled).toBe(!desktop);
      const reason = screen.queryByText('无头模式下无法打开登录窗口，请改用粘贴 Cookie 的方式添加账号');
      expect(reason === null).toBe(desktop);
    } finally {
      delete host.webkit;
    }
  });

  it('refuses a pasted cookie whose value spans lines and asks the back end nothing', async () => {
    vi.mocked(invoke).mockResolvedValue(null);
    renderModal(true);
    fireEvent.click(screen.getByRole('tab', { name: 'Cookie登录' }));
    fireEvent.change(screen.getByPlaceholderText('粘贴完整的Cookie字符串（必须包含BDUSS和STOKEN）'), {
      target: { value: 'BDUSS=abc\nSTOKEN=def' },
    });
    fireEvent.click(screen.getByRole('button', { name: /^登\s?录$/ }));
    await screen.findByText('Cookie中的BDUSS含有换行、控制字符或分隔符，请检查输入');
    expect(commands()).not.toContain('complete_baidu_login');
  });
});
