// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

vi.mock('../../bridge', async (original) => ({
  ...(await original<typeof import('../../bridge')>()),
  invoke: vi.fn(),
}));

import { invoke } from '../../bridge';
import { AccountCards } from './AccountCards';
import type { BaiduAccount, BaiduAccountInfo } from '../../types/drive';
import { stubMatchMedia } from '../../testing/antdJsdom';

beforeAll(stubMatchMedia);

afterEach(() => {
  cleanup();
  vi.mocked(invoke).mockReset();
});

function row(uk: number, over: Partial<BaiduAccount> = {}): BaiduAccount {
  return { uk, username: `user${uk}`, photo: null, bduss: `B${uk}`, stoken: `S${uk}`, last_login_at: 0, created_at: 0, updated_at: 0, is_active: 1, ...over };
}

// The drive answers per BDUSS; a missing entry is a refused cookie.
function drive(answers: Record<string, Partial<BaiduAccountInfo>>) {
  vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    if (command !== 'get_baidu_account_info') return null;
    const answer = answers[args.bduss as string];
    if (!answer) throw 'Cookie 已失效';
    return { is_vip: 0, is_svip: 0, used: 0, total: 100, is_valid: true, ...answer };
  });
}

function card(uk: number) {
  return document.querySelector(`[data-account-uk="${uk}"]`) as HTMLElement;
}

function renderCards(accounts: BaiduAccount[]) {
  render(
    <App>
      <AccountCards accounts={accounts} onRefresh={() => undefined} onRelogin={() => undefined} />
    </App>,
  );
}

// Inside the desktop shell the page's web view carries the window's message handler.
function inDesktopShell(on: boolean) {
  const host = window as unknown as { webkit?: unknown };
  if (on) host.webkit = { messageHandlers: { vextralWindow: {} } };
  else delete host.webkit;
}

describe('AccountCards', () => {
  afterEach(() => inDesktopShell(false));

  it.each([
    { desktop: true, disabled: false, tooltip: null },
    { desktop: false, disabled: true, tooltip: '无头模式下无法打开浏览器窗口' },
  ])('offers 浏览器多开 for a valid account only with a desktop (desktop: $desktop)', async ({ desktop, disabled, tooltip }) => {
    inDesktopShell(desktop);
    drive({ B1: {} });
    renderCards([row(1)]);
    await waitFor(() => expect(within(card(1)).getByText('已登录')).toBeTruthy());
    const button = within(card(1)).getByText('浏览器多开').closest('button')!;
    expect(button.disabled).toBe(disabled);
    fireEvent.mouseEnter(button.parentElement!);
    if (tooltip) expect(await screen.findByText(tooltip)).toBeTruthy();
  });

  it('shows a refused account as invalid, offers a new login, and never touches its row', async () => {
    drive({ B1: { used: 91, total: 100, is_svip: 1, is_vip: 1 } });
    renderCards([row(1), row(2)]);
    await waitFor(() => expect(within(card(2)).getByText('已失效')).toBeTruthy());
    const refused = within(card(2));
    expect(refused.getByText('重新登录')).toBeTruthy();
    expect(refused.getByText('浏览器多开').closest('button')!.disabled).toBe(true);

    await waitFor(() => expect(within(card(1)).getByText('已登录')).toBeTruthy());
    const valid = within(card(1));
    expect(valid.getByText('SVIP')).toBeTruthy();
    expect(valid.queryByText('VIP')).toBeNull();
    expect(valid.queryByText('重新登录')).toBeNull();
    expect(card(1).querySelector('[data-testid="low-space"]')).not.toBeNull();
    expect(vi.mocked(invoke).mock.calls.map(([command]) => command)).toEqual(['get_baidu_account_info', 'get_baidu_account_info']);
  });

  it('warns of low space above 90 % only, and keeps a logged-out account to reactivate or delete', async () => {
    drive({ B3: { used: 90, total: 100, is_vip: 1 } });
    renderCards([row(3, { is_active: 0 })]);
    await waitFor(() => expect(within(card(3)).getByText('已停用')).toBeTruthy());
    const view = within(card(3));
    expect(view.getByText('VIP')).toBeTruthy();
    expect(view.queryByText('已登录')).toBeNull();
    expect(view.getByText('90 B / 100 B')).toBeTruthy();
    expect(card(3).querySelector('[data-testid="low-space"]')).toBeNull();
    expect(view.getByText('重新激活')).toBeTruthy();
    expect(view.getByText('彻底删除')).toBeTruthy();
    expect(view.queryByText('退出登录')).toBeNull();
  });

  it('shows the stored name and actions while the drive is asked, and its answer once it comes', async () => {
    let answer: (info: Partial<BaiduAccountInfo>) => void = () => undefined;
    vi.mocked(invoke).mockImplementation((command: string) =>
      command === 'get_baidu_account_info'
        ? new Promise((resolve) => (answer = (info) => resolve({ is_vip: 0, is_svip: 0, used: 0, total: 100, is_valid: true, ...info })))
        : Promise.resolve(null));
    renderCards([row(1)]);
    const shown = within(card(1));
    expect(shown.getByTestId('account-name').textContent).toBe('user1');
    expect(card(1).querySelector('.ant-skeleton')).not.toBeNull();
    expect(shown.getByRole('button', { name: '刷新账户信息' })).toBeTruthy();

    answer({ is_svip: 1 });
    await waitFor(() => expect(shown.getByText('SVIP')).toBeTruthy());
    expect(card(1).querySelector('.ant-skeleton')).toBeNull();
  });
});
