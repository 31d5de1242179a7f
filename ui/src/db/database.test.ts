import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

// A back end that answers by command name, recording each call.
function backEnd(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const name = decodeURIComponent(url.slice('/ipc/'.length));
      const args = JSON.parse(init.body as string);
      calls.push([name, args]);
      try {
        return new Response(JSON.stringify(handlers[name](args)), { status: 200 });
      } catch (error) {
        return new Response(JSON.stringify(String(error)), { status: 400 });
      }
    }),
  );
  return calls;
}

describe('database', () => {
  it('opens the database once for callers that come together', async () => {
    const calls = backEnd({
      get_db_path: () => '/home/u/.local/share/vextral/vextral.db',
      'plugin:sql|load': ({ db }) => db,
      'plugin:sql|select': () => [],
    });
    const { getDatabase } = await import('./database');
    const [a, b] = await Promise.all([getDatabase(), getDatabase()]);
    expect(a).toBe(b);
    expect(calls.filter(([name]) => name === 'plugin:sql|load')).toEqual([
      ['plugin:sql|load', { db: 'sqlite:/home/u/.local/share/vextral/vextral.db' }],
    ]);
  });

  it('tries to open again after a failed open', async () => {
    let attempts = 0;
    backEnd({
      get_db_path: () => {
        if (++attempts === 1) throw '数据库不存在';
        return '/d/vextral.db';
      },
      'plugin:sql|load': ({ db }) => db,
    });
    const { getDatabase } = await import('./database');
    await expect(getDatabase()).rejects.toBe('数据库不存在');
    await expect(getDatabase()).resolves.toMatchObject({ path: 'sqlite:/d/vextral.db' });
  });

  it('reads the active accounts, newest sign-in first, with no value spliced into the statement', async () => {
    const calls = backEnd({
      get_db_path: () => '/d/vextral.db',
      'plugin:sql|load': ({ db }) => db,
      'plugin:sql|select': () => [{ uk: 1 }],
    });
    const { getActiveBaiduAccounts } = await import('./database');
    await expect(getActiveBaiduAccounts()).resolves.toEqual([{ uk: 1 }]);
    const [, args] = calls.find(([name]) => name === 'plugin:sql|select')!;
    expect(args).toEqual({
      db: 'sqlite:/d/vextral.db',
      query:
        'SELECT uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at, is_active FROM baidu_accounts WHERE is_active = 1 ORDER BY last_login_at DESC',
      values: [],
    });
  });
});

describe('account store statements', () => {
  function sqlBackEnd() {
    const calls = backEnd({
      get_db_path: () => '/d/vextral.db',
      'plugin:sql|load': ({ db }) => db,
      'plugin:sql|execute': () => [1, 0],
      'plugin:sql|select': () => [],
    });
    return () => calls.filter(([name]) => name === 'plugin:sql|execute').map(([, args]) => [args.query, args.values]);
  }

  it('binds every value and stores an empty photo as NULL, with one time for all three stamps', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_999);
    const executed = sqlBackEnd();
    const db = await import('./database');
    await db.saveBaiduAccount({ uk: 9, username: "o'neil; DROP TABLE x", photo: '', bduss: 'b', stoken: 's' });
    await db.deactivateBaiduAccount(9);
    await db.activateBaiduAccount(9);
    await db.deleteBaiduAccount(9);
    await db.updateLastLogin(9);
    vi.useRealTimers();
    const now = 1_700_000_000;
    expect(executed()).toEqual([
      [
        'INSERT OR REPLACE INTO baidu_accounts (uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
        [9, "o'neil; DROP TABLE x", null, 'b', 's', now, now, now],
      ],
      ['UPDATE baidu_accounts SET is_active = 0, updated_at = $1 WHERE uk = $2', [now, 9]],
      ['UPDATE baidu_accounts SET is_active = 1, updated_at = $1 WHERE uk = $2', [now, 9]],
      ['DELETE FROM baidu_accounts WHERE uk = $1', [9]],
      ['UPDATE baidu_accounts SET last_login_at = $1, updated_at = $1 WHERE uk = $2', [now, 9]],
    ]);
  });

  it('answers null for an unknown uk', async () => {
    sqlBackEnd();
    const db = await import('./database');
    await expect(db.getBaiduAccountByUk(1)).resolves.toBeNull();
  });

  it('saves nothing when the drive refuses the login, and saves the answer when it accepts', async () => {
    const info = { uk: 3, username: 'n', photo: 'http://p', bduss: 'B', stoken: 'S', is_vip: 0, is_svip: 1, used: 1, total: 2, is_valid: true };
    let accept = false;
    const calls = backEnd({
      get_db_path: () => '/d/vextral.db',
      'plugin:sql|load': ({ db }) => db,
      'plugin:sql|execute': () => [1, 0],
      complete_baidu_login: () => {
        if (!accept) throw '获取用户信息失败';
        return info;
      },
    });
    const { baiduAccountApi } = await import('../accounts/baiduAccountApi');
    await expect(baiduAccountApi.completeBaiduLogin({ bduss: 'B', stoken: 'S' })).rejects.toBe('获取用户信息失败');
    expect(calls.some(([name]) => name === 'plugin:sql|execute')).toBe(false);
    accept = true;
    await expect(baiduAccountApi.completeBaiduLogin({ bduss: 'B', stoken: 'S' })).resolves.toEqual(info);
    const saved = calls.find(([name]) => name === 'plugin:sql|execute')!;
    expect((saved[1].values as unknown[]).slice(0, 5)).toEqual([3, 'n', 'http://p', 'B', 'S']);
  });
});
