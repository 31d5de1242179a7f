// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The module itself, so that every way of reaching it is mocked.
vi.mock('../bridge/invoke', async (original) => ({
  ...(await original<typeof import('../bridge/invoke')>()),
  invoke: vi.fn(),
}));

import { invoke } from '../bridge/invoke';
import { AuthContextProvider } from './AuthContext';
import { LoginPage } from './LoginPage';
import { KitFrame, ToastHolder } from '../app/KitFrame';
import { SAVED_LOGIN_KEY } from './savedLogin';
import type { AuthContextValue } from './types';

function renderPage(over: Partial<AuthContextValue> = {}) {
  const value: AuthContextValue = {
    isLoading: false, isLoggedIn: false, user: null, logout: async () => undefined,
    login: vi.fn(async () => ({ user: null })), register: vi.fn(async () => undefined), ...over,
  };
  render(
    <KitFrame>
      <ToastHolder />
      <AuthContextProvider value={value}>
        <LoginPage />
      </AuthContextProvider>
    </KitFrame>,
  );
  return value;
}

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.mocked(invoke).mockReset();
});

const input = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;

describe('LoginPage', () => {
  it('offers the window buttons only in the desktop window, and marks its title bar for dragging', () => {
    renderPage();
    expect(screen.queryByTitle('关闭')).toBeNull();
    expect(document.querySelector('.auth-titlebar')?.hasAttribute('data-window-drag')).toBe(true);
    expect(screen.getAllByTestId('vextral-logo')).toHaveLength(2);
    cleanup();
    (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { vextralWindow: {} } };
    try {
      renderPage();
      expect(['最小化', '最大化', '关闭'].map((title) => screen.getByTitle(title).tagName)).toEqual(['BUTTON', 'BUTTON', 'BUTTON']);
    } finally {
      delete (window as unknown as { webkit?: unknown }).webkit;
    }
  });

  it('shares the password between the tabs and keeps only digits in the code', () => {
    renderPage();
    fireEvent.change(input('请输入密码'), { target: { value: 'secret1' } });
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    expect(input('请输入密码（至少6位）').value).toBe('secret1');
    fireEvent.change(input('请输入6位验证码'), { target: { value: '12a3b4567' } });
    expect(input('请输入6位验证码').value).toBe('123456');
  });

  it('tells the password manager which field is which on both tabs', () => {
    renderPage();
    const marks = (pairs: [string, string][]) => pairs.forEach(([placeholder, mark]) => {
      expect([placeholder, input(placeholder).autocomplete]).toEqual([placeholder, mark]);
    });
    marks([['请输入用户名', 'username'], ['请输入密码', 'current-password']]);
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    marks([['请输入用户名', 'username'], ['请输入邮箱', 'email'], ['请输入6位验证码', 'one-time-code'],
      ['请输入密码（至少6位）', 'new-password'], ['请再次输入密码', 'new-password']]);
  });

  it('signs in with remember-me and stores only the user name', async () => {
    const value = renderPage();
    fireEvent.change(input('请输入用户名'), { target: { value: 'amy' } });
    fireEvent.change(input('请输入密码'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByLabelText('记住我（30天有效）'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '登 录' })));
    expect(value.login).toHaveBeenCalledWith('amy', 'pw');
    const saved = JSON.parse(localStorage.getItem(SAVED_LOGIN_KEY)!);
    expect(Object.keys(saved).sort()).toEqual(['saved_at', 'username']);
    expect(saved.username).toBe('amy');
  });

  it('checks the registration form before sending it', async () => {
    const value = renderPage();
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    fireEvent.change(input('请输入用户名'), { target: { value: 'amy' } });
    fireEvent.change(input('请输入邮箱'), { target: { value: 'a@example.com' } });
    fireEvent.change(input('请输入6位验证码'), { target: { value: '123456' } });
    fireEvent.change(input('请输入密码（至少6位）'), { target: { value: '12345' } });
    fireEvent.change(input('请再次输入密码'), { target: { value: '12345' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '注 册' })));
    expect(await screen.findByText('密码至少6位')).toBeTruthy();
    expect(value.register).not.toHaveBeenCalled();
  });

  it('starts the code countdown after a sent code', async () => {
    vi.mocked(invoke).mockResolvedValue(null);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    fireEvent.change(input('请输入邮箱'), { target: { value: 'a@example.com' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '获取验证码' })));
    expect(invoke).toHaveBeenCalledWith('auth_send_code', { email: 'a@example.com', purpose: 'register' });
    const button = screen.getByRole('button', { name: '120s' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
  });
  const askForCode = async (email: string) => {
    fireEvent.change(input('请输入邮箱'), { target: { value: email } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '获取验证码' })));
  };

  it.each([
    ['bad-email', false], ['a@', false], ['@example.com', false], ['a b@example.com', false],
    ['a@-example.com', false], ['a@example..com', false], ['a@@example.com', false],
    ['a@example.com', true], ['a.b+c@mail.example.cn', true], ['x@localhost', true],
  ])('asks for a code for %s only when it is an address (%s)', async (email, sent) => {
    vi.mocked(invoke).mockResolvedValue(null);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    await askForCode(email);
    expect(vi.mocked(invoke).mock.calls.some(([name]) => name === 'auth_send_code')).toBe(sent);
    if (sent) expect(screen.getByRole('button', { name: '120s' })).toBeTruthy();
    else {
      expect(await screen.findByText('请输入有效的邮箱地址')).toBeTruthy();
      expect(screen.getByRole('button', { name: '获取验证码' })).toBeTruthy();
    }
  });

  it("shows the service's refusal and starts no countdown", async () => {
    vi.mocked(invoke).mockRejectedValue('该邮箱已被注册');
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    await askForCode('taken@example.com');
    expect(await screen.findByText('该邮箱已被注册')).toBeTruthy();
    expect(screen.queryByText('验证码已发送')).toBeNull();
    expect((screen.getByRole('button', { name: '获取验证码' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
