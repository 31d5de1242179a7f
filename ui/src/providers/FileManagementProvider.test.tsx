// @vitest-environment jsdom
import { act, renderHook, cleanup } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dispatchWindowEvent, WindowEvent } from '../bridge/windowEvents';
import type { BaiduAccount, DriveAccount } from '../types/drive';
import { FileManagementProvider, useFileManagement, type FileManagementServices } from './FileManagementProvider';

const account = (uk: number): BaiduAccount => ({
  uk, username: `user${uk}`, photo: null, bduss: `bduss-${uk}`, stoken: `stoken-${uk}`,
  last_login_at: 0, created_at: 0, updated_at: 0, is_active: 1,
});

// Each bdstoken request waits until the test answers it.
function deferredTokens() {
  const pending = new Map<string, (token: string) => void>();
  const failures = new Map<string, (error: unknown) => void>();
  const getBdstoken = vi.fn(
    ({ bduss }: DriveAccount) =>
      new Promise<string>((resolve, reject) => {
        pending.set(bduss, resolve);
        failures.set(bduss, reject);
      }),
  );
  return {
    getBdstoken,
    answer: (uk: number, token: string) => act(async () => pending.get(`bduss-${uk}`)!(token)),
    fail: (uk: number) => act(async () => failures.get(`bduss-${uk}`)!('网络错误')),
  };
}

function setup(services: Partial<FileManagementServices>) {
  const full: FileManagementServices = {
    getBdstoken: vi.fn(async () => 'token'),
    getActiveAccounts: vi.fn(async () => []),
    ...services,
  };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <FileManagementProvider services={full}>{children}</FileManagementProvider>
  );
  return renderHook(() => useFileManagement(), { wrapper });
}

afterEach(() => cleanup());

describe('FileManagementProvider', () => {
  it('throws its own text when used outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useFileManagement())).toThrow('useFileManagement must be used within FileManagementProvider');
  });

  it('does not store the token of an account switched away from for the new one', async () => {
    const tokens = deferredTokens();
    const { result } = setup({ getBdstoken: tokens.getBdstoken });
    act(() => result.current.setCurrentAccount(account(1)));
    act(() => result.current.setCurrentAccount(account(2)));
    await tokens.answer(2, 'token-of-2');
    await tokens.answer(1, 'token-of-1');
    expect(result.current.currentAccount?.uk).toBe(2);
    expect(result.current.bdstoken).toBe('token-of-2');
    expect(result.current.bdstokenLoading).toBe(false);
  });

  it('stays loading while the newest request runs, even when an older one answers', async () => {
    const tokens = deferredTokens();
    const { result } = setup({ getBdstoken: tokens.getBdstoken });
    act(() => result.current.setCurrentAccount(account(1)));
    act(() => result.current.setCurrentAccount(account(2)));
    await tokens.answer(1, 'token-of-1');
    expect(result.current.bdstoken).toBe('');
    expect(result.current.bdstokenLoading).toBe(true);
  });

  it('resets folder and selection for another account, not for the same one', async () => {
    const { result } = setup({});
    await act(async () => result.current.setCurrentAccount(account(1)));
    act(() => {
      result.current.setCurrentPath('/电影');
      result.current.setSelectedFiles([{ fs_id: 9, server_filename: 'a', isdir: 0, size: 1, path: '/电影/a' }]);
    });
    await act(async () => result.current.setCurrentAccount({ ...account(1), username: 'renamed' }));
    expect(result.current.currentPath).toBe('/电影');
    expect(result.current.selectedFiles).toHaveLength(1);
    await act(async () => result.current.setCurrentAccount(account(2)));
    expect(result.current.currentPath).toBe('/');
    expect(result.current.selectedFiles).toEqual([]);
    expect(result.current.bdstoken).toBe('token');
  });

  it('leaves the token empty when it cannot be fetched', async () => {
    const tokens = deferredTokens();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { result } = setup({ getBdstoken: tokens.getBdstoken });
    act(() => result.current.setCurrentAccount(account(1)));
    await tokens.fail(1);
    expect(result.current.bdstoken).toBe('');
    expect(result.current.bdstokenLoading).toBe(false);
    expect(error).toHaveBeenCalledWith('[FileManagementContext] 获取 bdstoken 失败:', '网络错误');
  });

  it.each([
    ['keeps the account that is still active', [account(1), account(2)], 2, 'token-2'],
    ['takes the first active account when the selected one left', [account(3), account(1)], 3, 'token-3'],
    ['selects none when no account is active', [], null, ''],
  ])('on accounts-updated: %s', async (_, active, expectedUk, expectedToken) => {
    const getBdstoken = vi.fn(async ({ bduss }: DriveAccount) => bduss.replace('bduss', 'token'));
    const { result } = setup({ getBdstoken, getActiveAccounts: vi.fn(async () => active) });
    await act(async () => result.current.setCurrentAccount(account(2)));
    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(result.current.currentAccount?.uk ?? null).toBe(expectedUk);
    expect(result.current.bdstoken).toBe(expectedToken);
  });

  it('takes the fresh row and a new bdstoken when the current account signed in again', async () => {
    const relogged = { ...account(2), bduss: 'bduss-2-new', stoken: 'stoken-2-new' };
    const getBdstoken = vi.fn(async ({ bduss }: DriveAccount) => bduss.replace('bduss', 'token'));
    const { result } = setup({ getBdstoken, getActiveAccounts: vi.fn(async () => [account(1), relogged]) });
    await act(async () => result.current.setCurrentAccount(account(2)));
    act(() => result.current.setCurrentPath('/电影'));
    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(result.current.currentAccount).toEqual(relogged);
    expect(getBdstoken).toHaveBeenLastCalledWith(expect.objectContaining({ bduss: 'bduss-2-new', stoken: 'stoken-2-new' }));
    expect(result.current.bdstoken).toBe('token-2-new');
    // The same account: its folder stays.
    expect(result.current.currentPath).toBe('/电影');
    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(getBdstoken).toHaveBeenCalledTimes(2);
  });

  it('changes nothing when the accounts cannot be read', async () => {
    const { result } = setup({ getActiveAccounts: vi.fn(async () => Promise.reject('数据库不存在')) });
    await act(async () => result.current.setCurrentAccount(account(2)));
    await act(async () => dispatchWindowEvent(WindowEvent.baiduAccountsUpdated));
    expect(result.current.currentAccount?.uk).toBe(2);
    expect(result.current.bdstoken).toBe('token');
  });
});
