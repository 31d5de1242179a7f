// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The module itself, so that every way of reaching it is mocked.
vi.mock('../bridge/invoke', async (original) => ({
  ...(await original<typeof import('../bridge/invoke')>()),
  invoke: vi.fn(),
}));

import { invoke } from '../bridge/invoke';
import { AuthProvider, useAuth } from './AuthContext';
import { isNetworkFailure } from './authApi';
import { restoreSession } from './sessionAtStart';
import { answering } from '../common/answering';
import type { AuthContextValue } from './types';

let seen: AuthContextValue | null = null;
function Probe() {
  seen = useAuth();
  return <div>{seen.isLoading ? 'loading' : `${seen.isLoggedIn}:${seen.user?.username ?? '-'}:${seen.isServerDown}`}</div>;
}

type Answers = Record<string, () => unknown>;
function serve(answers: Answers) {
  const calls: string[] = [];
  vi.mocked(invoke).mockImplementation(async (name: string) => {
    calls.push(name);
    const answer = answers[name];
    if (!answer) throw `Command ${name} not found`;
    return answer();
  });
  return calls;
}
const fail = (text: string) => () => {
  throw text;
};

afterEach(() => {
  cleanup();
  vi.mocked(invoke).mockReset();
  seen = null;
});

describe('AuthProvider start-up restore', () => {
  const user = { user_id: 1, username: 'alice', email: 'a@example.com' };
  const cases: Array<[string, Answers, string, string[]]> = [
    ['no stored session', { auth_check: () => false }, 'false:-:false', ['auth_check']],
    ['renewed', { auth_check: () => true, auth_refresh_session: () => ({ user }) }, 'true:alice:false', ['auth_check', 'auth_refresh_session']],
    ['renewed without user', { auth_check: () => true, auth_refresh_session: () => ({ user: null }) }, 'true:-:false', ['auth_check', 'auth_refresh_session']],
    ['offline', { auth_check: () => true, auth_refresh_session: fail('NETWORK:网络连接失败，请检查网络或稍后重试') }, 'true:-:true', ['auth_check', 'auth_refresh_session']],
    ['refused', { auth_check: () => true, auth_refresh_session: fail('刷新令牌已过期') }, 'false:-:false', ['auth_check', 'auth_refresh_session']],
    ['check fails', { auth_check: fail('broken') }, 'false:-:false', ['auth_check']],
  ];
  for (const [name, answers, shown, expectedCalls] of cases) {
    it(name, async () => {
      const calls = serve(answers);
      render(<AuthProvider><Probe /></AuthProvider>);
      expect(screen.getByText('loading')).toBeTruthy();
      await screen.findByText(shown);
      expect(calls).toEqual(expectedCalls);
    });
  }
});

describe('AuthProvider and the restore begun at start', () => {
  const user = { user_id: 1, username: 'alice', email: 'a@example.com' };

  it('shows an answer that came before its first render in that render, and restores only once', async () => {
    const calls = serve({ auth_check: () => true, auth_refresh_session: () => ({ user }) });
    const restoring = answering(restoreSession());
    await waitFor(() => expect(calls).toEqual(['auth_check', 'auth_refresh_session']));
    await act(async () => {});
    render(<AuthProvider restoring={restoring}><Probe /></AuthProvider>);
    expect(screen.getByText('true:alice:false')).toBeTruthy();
    await act(async () => {});
    expect(calls).toEqual(['auth_check', 'auth_refresh_session']);
  });

  it('waits for one still under way, and a later provider restores anew', async () => {
    let renew: (answer: unknown) => void = () => {};
    const calls = serve({ auth_check: () => true, auth_refresh_session: () => new Promise((resolve) => { renew = resolve; }) });
    const first = render(<AuthProvider restoring={answering(restoreSession())}><Probe /></AuthProvider>);
    expect(screen.getByText('loading')).toBeTruthy();
    await waitFor(() => expect(calls).toEqual(['auth_check', 'auth_refresh_session']));
    await act(async () => renew({ user }));
    expect(screen.getByText('true:alice:false')).toBeTruthy();
    first.unmount();

    serve({ auth_check: () => false });
    render(<AuthProvider><Probe /></AuthProvider>);
    expect(screen.getByText('loading')).toBeTruthy();
    await screen.findByText('false:-:false');
  });
});

describe('AuthProvider operations', () => {
  it('signs in, keeps the user, and signs out even when the service fails', async () => {
    serve({
      auth_check: () => false,
      auth_login: () => ({ user: { user_id: 2, username: 'bob', email: 'b@example.com' } }),
      auth_logout: fail('网络连接失败，请检查网络或稍后重试'),
    });
    render(<AuthProvider><Probe /></AuthProvider>);
    await screen.findByText('false:-:false');
    await act(async () => void (await seen!.login!('bob', 'pw')));
    expect(screen.getByText('true:bob:false')).toBeTruthy();
    await act(async () => seen!.logout());
    await waitFor(() => expect(screen.getByText('false:-:false')).toBeTruthy());
  });

  it('a failed sign-in changes nothing and hands the text on', async () => {
    serve({ auth_check: () => false, auth_login: fail('用户名或密码错误') });
    render(<AuthProvider><Probe /></AuthProvider>);
    await screen.findByText('false:-:false');
    await expect(seen!.login!('x', 'y')).rejects.toBe('用户名或密码错误');
    expect(screen.getByText('false:-:false')).toBeTruthy();
  });

  it('useAuth outside the provider fails', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow('useAuth must be used within an AuthProvider');
    spy.mockRestore();
  });
});

describe('isNetworkFailure', () => {
  it('recognises the three transport texts with or without the prefix', () => {
    expect(isNetworkFailure('NETWORK:x')).toBe(true);
    expect(isNetworkFailure('网络请求异常，请稍后重试')).toBe(true);
    expect(isNetworkFailure(new Error('错误: 网络请求失败，请稍后重试'))).toBe(true);
    expect(isNetworkFailure('服务器响应异常，请稍后重试')).toBe(false);
    expect(isNetworkFailure('network:x')).toBe(false);
  });
});
