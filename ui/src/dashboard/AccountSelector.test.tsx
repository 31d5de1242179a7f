// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../testing/antdJsdom';
import { dispatchWindowEvent, WindowEvent } from '../bridge/windowEvents';
import type { BaiduAccount, BaiduAccountInfo, DriveAccount } from '../types/drive';

// The accounts table and the drive, each answered by the test.
const store = vi.hoisted(() => ({ read: (): Promise<BaiduAccount[]> => Promise.resolve([]) }));
const drive = vi.hoisted(() => ({ info: (_: BaiduAccount): BaiduAccountInfo | null => null }));
vi.mock('../db/database', () => ({ getActiveBaiduAccounts: () => store.read() }));
vi.mock('../accounts/baiduAccountApi', () => ({
  baiduAccountApi: {
    getBaiduAccountInfo: async ({ bduss, stoken }: DriveAccount) => {
      const info = drive.info({ bduss, stoken } as BaiduAccount);
      if (!info) throw 'refused';
      return info;
    },
  },
}));

const { AccountSelector } = await import('./AccountSelector');
const { AccountsAtStartContext, accountsAtStart } = await import('../accounts/accountsAtStart');
const { answering } = await import('../common/answering');
const { FileManagementProvider, useFileManagement } = await import('../providers/FileManagementProvider');

beforeAll(stubMatchMedia);
afterEach(cleanup);

const row = (uk: number, bduss = `B${uk}`): BaiduAccount => ({
  uk, username: `user${uk}`, photo: null, bduss, stoken: `S${uk}`, last_login_at: 0, created_at: 0, updated_at: 0, is_active: 1,
});
const infoOf = (account: BaiduAccount, used: number, total: number): BaiduAccountInfo => ({
  uk: account.uk, username: account.username, photo: null, bduss: account.bduss, stoken: account.stoken,
  is_vip: 0, is_svip: 0, used, total, is_valid: true,
});

function Current() {
  const { currentAccount, bdstoken } = useFileManagement();
  return <output data-testid="current">{`${currentAccount?.bduss ?? '-'} ${bdstoken}`}</output>;
}

async function renderSelector(getBdstoken = vi.fn(async ({ bduss }: DriveAccount) => `token-${bduss}`)) {
  render(
    <FileManagementProvider services={{ getBdstoken, getActiveAccounts: () => store.read() }}>
      <AccountSelector disabled={false} />
      <Current />
    </FileManagementProvider>,
  );
  await act(async () => {});
  return getBdstoken;
}

describe('AccountSelector', { timeout: 60_000 }, () => {
  it('turns its spinner on every read of the list, not only the first', async () => {
    // The provider reads the list on the same event; every waiting read gets the answer.
    const waiting: ((list: BaiduAccount[]) => void)[] = [];
    const answer = (list: BaiduAccount[]) => waiting.splice(0).forEach((resolve) => resolve(list));
    store.read = () => new Promise((resolve) => { waiting.push(resolve); });
    drive.info = () => infoOf(row(1), 10, 100);
    await renderSelector();
    expect(screen.getByTestId('account-selector-loading')).toBeTruthy();
    await act(async () => answer([row(1)]));
    expect(screen.getByTestId('account-selector').textContent).toContain('user1');

    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(screen.getByTestId('account-selector-loading')).toBeTruthy();
    await act(async () => answer([row(1)]));
    expect(screen.queryByTestId('account-selector-loading')).toBeNull();
  });

  it.each([
    [95, 100, '95% (空间不足)', 'rgb(239, 68, 68)'],
    [89, 100, '89%', ''],
    [0, 0, '0%', ''],
  ])('shows %d of %d bytes used as %s', async (used, total, text, color) => {
    store.read = async () => [row(1)];
    drive.info = () => infoOf(row(1), used, total);
    await renderSelector();
    const usage = screen.getByTestId('account-usage');
    expect(usage.textContent).toBe(text);
    expect(usage.style.color).toBe(color);
  });

  it('takes the new cookies and a new bdstoken when the current account signs in again', async () => {
    store.read = async () => [row(1), row(2)];
    drive.info = () => infoOf(row(1), 1, 100);
    const getBdstoken = await renderSelector();
    expect(screen.getByTestId('current').textContent).toBe('B1 token-B1');

    store.read = async () => [row(2), row(1, 'B1-new')];
    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(screen.getByTestId('current').textContent).toBe('B1-new token-B1-new');
    expect(getBdstoken).toHaveBeenLastCalledWith(expect.objectContaining({ bduss: 'B1-new', stoken: 'S1' }));
  });

  it('takes the accounts read at start for its first read, the active ones only, and asks the table on the next', async () => {
    const atStart = accountsAtStart(answering(Promise.resolve([row(1), { ...row(2), is_active: 0 }])));
    const tableReads = vi.fn(async () => [row(3)]);
    store.read = tableReads;
    drive.info = (account) => infoOf(account, 10, 100);
    render(
      <FileManagementProvider services={{ getBdstoken: async () => 'token', getActiveAccounts: async () => [row(1)] }}>
        <AccountsAtStartContext.Provider value={atStart}>
          <AccountSelector disabled={false} />
        </AccountsAtStartContext.Provider>
      </FileManagementProvider>,
    );
    await act(async () => {});
    expect(screen.getByTestId('account-selector').textContent).toContain('user1');
    expect(tableReads).not.toHaveBeenCalled();
    expect(atStart.takenBy.has('account-switch')).toBe(true);

    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(tableReads).toHaveBeenCalledTimes(1);
  });
});
