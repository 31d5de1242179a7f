// @vitest-environment jsdom
import { render, screen, waitFor, act, cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AuthContextProvider } from '../auth/AuthContext';
import type { AuthContextValue } from '../auth/types';

vi.mock('../dashboard/Dashboard', () => ({ Dashboard: () => <div>dashboard</div> }));
// The module itself, so that every way of reaching it is mocked.
vi.mock('../bridge/invoke', async (original) => ({
  ...(await original<typeof import('../bridge/invoke')>()),
  invoke: vi.fn(),
}));

import { invoke } from '../bridge/invoke';
import { AuthGate } from './AuthGate';
import { loadActiveTerms } from './activeTerms';
import { answering } from '../common/answering';

const session = (over: Partial<AuthContextValue>): AuthContextValue => ({
  isLoading: false, isLoggedIn: true, user: null, logout: async () => undefined, ...over,
});

function renderGate(value: AuthContextValue) {
  return render(
    <AuthContextProvider value={value}>
      <AuthGate />
    </AuthContextProvider>,
  );
}

afterEach(() => vi.mocked(invoke).mockReset());

afterEach(() => cleanup());

describe('AuthGate', () => {
  it('shows the loading screen while the session is checked', () => {
    renderGate(session({ isLoading: true }));
    expect(screen.getByText('加载中...')).toBeTruthy();
  });

  it('goes straight to the dashboard when the service has no active terms', async () => {
    vi.mocked(invoke).mockRejectedValue('Command get_active_disclaimer not found');
    renderGate(session({}));
    expect(screen.getByText('加载中...')).toBeTruthy();
    // The first test to draw the signed-in screens loads the kit with their code.
    await screen.findByText('dashboard', undefined, { timeout: 10_000 });
  });

  it('shows the terms asked at start without asking again', async () => {
    vi.mocked(invoke).mockImplementation(async (_: string, args?: Record<string, unknown>) =>
      args?.dtype === 'terms' ? { id: 1, type: 'terms', title: '用户协议', content: '条款', version: '1' } : null,
    );
    const start = { session: answering(new Promise<never>(() => undefined)), held: Promise.resolve(true), terms: answering(loadActiveTerms()), accounts: null, signInDrawn: false };
    await waitFor(() => expect(vi.mocked(invoke)).toHaveBeenCalledTimes(3));
    await act(async () => {});
    const view = render(
      <AuthContextProvider value={session({ isLoading: true })}>
        <AuthGate start={start} />
      </AuthContextProvider>,
    );
    view.rerender(
      <AuthContextProvider value={session({})}>
        <AuthGate start={start} />
      </AuthContextProvider>,
    );
    await screen.findByText('用户协议', undefined, { timeout: 15_000 });
    expect(vi.mocked(invoke)).toHaveBeenCalledTimes(3);
  });

  it('asks the terms anew on a later sign-in: those of the start were for the first', async () => {
    vi.mocked(invoke).mockResolvedValue(null);
    const start = { session: answering(new Promise<never>(() => undefined)), held: Promise.resolve(true), terms: answering(loadActiveTerms()), accounts: null, signInDrawn: false };
    await waitFor(() => expect(vi.mocked(invoke)).toHaveBeenCalledTimes(3));
    await act(async () => {});
    const gate = (value: AuthContextValue) => (
      <AuthContextProvider value={value}>
        <AuthGate start={start} />
      </AuthContextProvider>
    );
    const termsAsked = () => vi.mocked(invoke).mock.calls.filter(([command]) => command === 'get_active_disclaimer').length;
    const view = render(gate(session({})));
    await screen.findByText('dashboard');
    expect(termsAsked()).toBe(3);
    view.rerender(gate(session({ isLoggedIn: false })));
    view.rerender(gate(session({})));
    await screen.findByText('dashboard');
    await waitFor(() => expect(termsAsked()).toBe(6));
  });

  it('shows active terms first and the dashboard after they are accepted', async () => {
    vi.mocked(invoke).mockImplementation(async (_: string, args?: Record<string, unknown>) =>
      args?.dtype === 'terms' ? { id: 1, type: 'terms', title: '用户协议', content: '<b>条款</b>', version: '1' } : null,
    );
    renderGate(session({}));
    await screen.findByText('用户协议', undefined, { timeout: 15_000 });
    expect(screen.getByText('<b>条款</b>')).toBeTruthy();
    act(() => screen.getByRole('button', { name: '同意并继续' }).click());
    await screen.findByText('dashboard');
  });

  it('a reload keeps the read start-up notices; a sign-out forgets them', async () => {
    vi.mocked(invoke).mockRejectedValue('Command get_active_disclaimer not found');
    sessionStorage.setItem('announcement_read_ids', '[1]');
    // A page load: signed out while the session is restored, then signed in.
    const view = renderGate(session({ isLoading: true, isLoggedIn: false }));
    const rerender = (value: AuthContextValue) =>
      view.rerender(
        <AuthContextProvider value={value}>
          <AuthGate />
        </AuthContextProvider>,
      );
    rerender(session({}));
    await screen.findByText('dashboard');
    expect(sessionStorage.getItem('announcement_read_ids')).toBe('[1]');

    rerender(session({ isLoggedIn: false }));
    await waitFor(() => expect(sessionStorage.getItem('announcement_read_ids')).toBeNull());
    expect(screen.getByText('多网盘智能管理工具')).toBeTruthy();
  });

  it('a start that finds no session shows the sign-in page without asking the service', () => {
    renderGate(session({ isLoggedIn: false }));
    expect(screen.getByText('多网盘智能管理工具')).toBeTruthy();
    expect(invoke).not.toHaveBeenCalled();
  });
});
