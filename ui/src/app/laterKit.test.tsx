// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { AuthContextProvider } from '../auth/AuthContext';
import type { AuthContextValue } from '../auth/types';
import { stubMatchMedia } from '../testing/antdJsdom';
import { KitLater } from './laterKit';
import { toast } from './toasts';
import { reportBridgeState } from '../bridge/connection';

const session = (isLoggedIn: boolean): AuthContextValue => ({
  isLoading: false, isLoggedIn, user: null, logout: async () => undefined,
});

function renderKitLater(isLoggedIn: boolean) {
  return render(
    <AuthContextProvider value={session(isLoggedIn)}>
      <input aria-label="用户名" />
      <KitLater />
    </AuthContextProvider>,
  );
}

const kitDrawn = () => document.querySelector('.ant-app') !== null;

beforeAll(async () => {
  stubMatchMedia();
  // Its code at hand, so that a kit asked for too early would be drawn in the wait below.
  await import('./KitHost');
});
afterEach(() => cleanup());

describe('KitLater', () => {
  it('leaves the kit out of a signed-out first screen until a field takes a key', async () => {
    renderKitLater(false);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(kitDrawn()).toBe(false);
    fireEvent.input(screen.getByLabelText('用户名'), { target: { value: 'a' } });
    await waitFor(() => expect(kitDrawn()).toBe(true), { timeout: 10_000 });
  });

  it('brings the kit for a toast asked before it is there, and shows the toast', async () => {
    renderKitLater(false);
    act(() => void toast.warning('请填写用户名和密码'));
    expect(await screen.findByText('请填写用户名和密码', undefined, { timeout: 10_000 })).toBeTruthy();
  });

  it('brings the kit when the program stops answering, for its notice', async () => {
    // (The kits drawn above found no event stream here.)
    reportBridgeState('ok');
    renderKitLater(false);
    act(() => reportBridgeState('unreachable'));
    try {
      expect(await screen.findByTestId('backend-unreachable', undefined, { timeout: 10_000 })).toBeTruthy();
    } finally {
      act(() => reportBridgeState('ok'));
    }
  });

  it('brings the kit at once with a session', async () => {
    renderKitLater(true);
    await waitFor(() => expect(kitDrawn()).toBe(true), { timeout: 10_000 });
  });
});
