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
