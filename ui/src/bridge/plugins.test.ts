import { afterEach, describe, expect, it, vi } from 'vitest';
import { Database } from './sql';
import { Store } from './store';

afterEach(() => vi.unstubAllGlobals());

// Answers each plugin command from a table and records what was sent.
function plugins(answers: Record<string, unknown>) {
  const sent: [string, unknown][] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const name = url.slice('/ipc/'.length);
      sent.push([name, JSON.parse(init.body as string)]);
      return new Response(JSON.stringify(answers[name] ?? null), { status: 200 });
    }),
  );
  return sent;
}

describe('sql plugin', () => {
  it('loads by path, binds values, and turns the execute answer into a result', async () => {
    const sent = plugins({
      'plugin:sql|load': 'sqlite:/d/vextral.db',
      'plugin:sql|execute': [1, 42],
      'plugin:sql|select': [{ uk: 7 }],
    });
    const db = await Database.load('sqlite:/d/vextral.db');
    await expect(db.execute('DELETE FROM baidu_accounts WHERE uk = $1', [7])).resolves.toEqual({
      rowsAffected: 1,
      lastInsertId: 42,
    });
    await expect(db.select('SELECT uk FROM baidu_accounts')).resolves.toEqual([{ uk: 7 }]);
    await db.close();
    expect(sent).toEqual([
      ['plugin:sql|load', { db: 'sqlite:/d/vextral.db' }],
      ['plugin:sql|execute', { db: 'sqlite:/d/vextral.db', query: 'DELETE FROM baidu_accounts WHERE uk = $1', values: [7] }],
      ['plugin:sql|select', { db: 'sqlite:/d/vextral.db', query: 'SELECT uk FROM baidu_accounts', values: [] }],
      ['plugin:sql|close', { db: 'sqlite:/d/vextral.db' }],
    ]);
  });
});

describe('store plugin', () => {
  it.each([
    ['a stored value', [{ a: 1 }, true], { a: 1 }],
    ['a stored null', [null, true], null],
    ['a missing key', [null, false], undefined],
  ])('get gives %s', async (_, answer, expected) => {
    plugins({ 'plugin:store|get': answer });
    await expect(new Store('settings.json').get('k')).resolves.toEqual(expected);
  });

  it('addresses every call by the file and key', async () => {
    const sent = plugins({ 'plugin:store|keys': ['a'] });
    const store = new Store('settings.json');
    await store.set('a', [1]);
    await store.delete('b');
    await expect(store.keys()).resolves.toEqual(['a']);
    await store.clear();
    await store.save();
    expect(sent).toEqual([
      ['plugin:store|set', { path: 'settings.json', key: 'a', value: [1] }],
      ['plugin:store|delete', { path: 'settings.json', key: 'b' }],
      ['plugin:store|keys', { path: 'settings.json' }],
      ['plugin:store|clear', { path: 'settings.json' }],
      ['plugin:store|save', { path: 'settings.json' }],
    ]);
  });
});
