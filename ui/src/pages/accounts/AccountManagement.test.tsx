// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BaiduAccount } from '../../types/drive';
import { stubMatchMedia } from '../../testing/antdJsdom';

const table = vi.hoisted(() => ({ read: vi.fn(async (): Promise<BaiduAccount[]> => []) }));
vi.mock('../../db/database', async (original) => ({
  ...(await original<typeof import('../../db/database')>()),
  getBaiduAccounts: () => table.read(),
}));
vi.mock('./AccountCards', () => ({
  AccountCards: ({ accounts }: { accounts: BaiduAccount[] }) => (
    <ul>{accounts.map((account) => <li key={account.uk} data-testid="account-name">{account.username}</li>)}</ul>
  ),
}));

const { default: AccountManagement } = await import('./AccountManagement');
const { AccountsAtStartContext, accountsAtStart } = await import('../../accounts/accountsAtStart');
const { answering } = await import('../../common/answering');
const { dispatchWindowEvent, WindowEvent } = await import('../../bridge/windowEvents');

beforeAll(stubMatchMedia);
afterEach(() => {
  cleanup();
  table.read.mockReset();
});

const row = (uk: number): BaiduAccount => ({
  uk, username: `user${uk}`, photo: null, bduss: `B${uk}`, stoken: `S${uk}`, last_login_at: 0, created_at: 0, updated_at: 0, is_active: 1,
});

const names = () => screen.queryAllByTestId('account-name').map((item) => item.textContent);

describe('AccountManagement', () => {
  it('shows the rows read at start in its first frame, without reading the table, and reads it when activated again', async () => {
    const read = answering(Promise.resolve([row(1)]));
    await read.promise;
    table.read.mockResolvedValue([row(1), row(2)]);
    render(
      <App>
        <AccountsAtStartContext.Provider value={accountsAtStart(read)}>
          <AccountManagement />
        </AccountsAtStartContext.Provider>
      </App>,
    );
    expect(names()).toEqual(['user1']);
    await act(async () => {});
    expect(table.read).not.toHaveBeenCalled();

    await act(async () => dispatchWindowEvent(WindowEvent.accountManagementActivated));
    expect(table.read).toHaveBeenCalledTimes(1);
    expect(names()).toEqual(['user1', 'user2']);
  });

  it('reads the table on a later visit: the rows of start are for the first one only', async () => {
    const atStart = accountsAtStart(answering(Promise.resolve([row(1)])));
    table.read.mockResolvedValue([row(3)]);
    const page = () => (
      <App>
        <AccountsAtStartContext.Provider value={atStart}>
          <AccountManagement />
        </AccountsAtStartContext.Provider>
      </App>
    );
    const first = render(page());
    await act(async () => {});
    expect(names()).toEqual(['user1']);
    first.unmount();

    render(page());
    await act(async () => {});
    expect(table.read).toHaveBeenCalledTimes(1);
    expect(names()).toEqual(['user3']);
  });
});
