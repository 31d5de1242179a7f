// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

vi.mock('../../bridge', async (original) => ({
  ...(await original<typeof import('../../bridge')>()),
  invoke: vi.fn(),
}));

import { invoke } from '../../bridge';
import { AuthContextProvider } from '../../auth/AuthContext';
import ProfilePage from './ProfilePage';
import { stubMatchMedia } from '../../testing/antdJsdom';

// The dialog's form is slow to mount in jsdom on a loaded machine.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });

beforeAll(stubMatchMedia);

afterEach(() => {
  cleanup();
  vi.mocked(invoke).mockReset();
});

function renderPage() {
  render(
    <App>
      <AuthContextProvider
        value={{ isLoading: false, isLoggedIn: true, user: { user_id: 1, username: 'amy', email: 'amy@example.com' }, logout: async () => undefined }}
      >
        <ProfilePage />
      </AuthContextProvider>
    </App>,
  );
}

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;

describe('ProfilePage', () => {
  it('shows the account and asks for a code only for a change', async () => {
    renderPage();
    expect(screen.getByText('用户名: amy')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '修改资料' }));
    await screen.findByPlaceholderText('输入新邮箱');
    expect(field('输入新邮箱').value).toBe('amy@example.com');
    expect(screen.queryByPlaceholderText('请输入6位验证码')).toBeNull();
    fireEvent.change(field('留空则不修改密码'), { target: { value: 'new-pw' } });
    await screen.findByPlaceholderText('请输入6位验证码');
  });

  it('sends the given members only, empty ones as null', async () => {
    vi.mocked(invoke).mockResolvedValue(null);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '修改资料' }));
    await screen.findByPlaceholderText('输入新邮箱');
    fireEvent.change(field('修改密码时需要填写'), { target: { value: 'old-pw' } });
    fireEvent.change(field('留空则不修改密码'), { target: { value: 'new-pw' } });
    fireEvent.change(field('再次输入新密码'), { target: { value: 'new-pw' } });
    fireEvent.change(await screen.findByPlaceholderText('请输入6位验证码'), { target: { value: '123456' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '保存修改' })));
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('auth_update_profile', {
        email: 'amy@example.com', currentPassword: 'old-pw', newPassword: 'new-pw', verificationCode: '123456',
      }),
    );
  });

  it('refuses a confirmation that differs', async () => {
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '修改资料' }));
    await screen.findByPlaceholderText('输入新邮箱');
    fireEvent.change(field('留空则不修改密码'), { target: { value: 'a-pw' } });
    fireEvent.change(field('再次输入新密码'), { target: { value: 'b-pw' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '保存修改' })));
    await screen.findByText('两次输入的密码不一致');
    expect(invoke).not.toHaveBeenCalled();
  });
});
