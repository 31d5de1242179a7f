import { beforeEach, describe, expect, it, vi } from 'vitest';

// One mock across the module reloads below.
const invoke = vi.hoisted(() => vi.fn());
vi.mock('../bridge/invoke', () => ({ invoke }));
vi.mock('../bridge/events', () => ({ startEventStream: vi.fn() }));

type Answers = Record<string, (args?: Record<string, unknown>) => unknown>;
const fail = (text: string) => () => {
  throw text;
};
const user = { user_id: 1, username: 'alice' };
const terms = { id: 1, type: 'terms', title: '用户协议', content: '条款', version: '1' };
// The stored accounts, read from the database through the bridge.
const stored: Answers = {
  get_db_path: () => '/data/vextral.db',
  'plugin:sql|load': (args) => args?.db,
  'plugin:sql|select': () => [{ uk: 7, username: 'carol', is_active: 1 }],
};
// The database is opened beside the session's check, whatever it answers.
const CHECKED = ['auth_check', 'get_db_path', 'plugin:sql|load'];
// Held: the renewal and the terms are asked, then the accounts read from the open database.
const RENEWED_READ = ['auth_check', 'get_db_path', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer',
  'get_active_disclaimer', 'plugin:sql|load', 'plugin:sql|select'];

// The start as a page load makes it: this module's import begins it.
async function startWith(answers: Answers) {
  const calls: string[] = [];
  invoke.mockImplementation(async (name: string, args?: Record<string, unknown>) => {
    calls.push(name);
    if (!answers[name]) throw `Command ${name} not found`;
    return answers[name](args);
  });
  vi.resetModules();
  const { startAnswers } = await import('./beginAtStart');
  const session = await startAnswers.session.promise;
  const terms = startAnswers.terms ? await startAnswers.terms.promise : null;
  const accounts = startAnswers.accounts ? await startAnswers.accounts.promise : null;
  return { session, terms, accounts, held: await startAnswers.held, calls };
}

beforeEach(() => {
  invoke.mockReset();
});

describe('the round trips begun at start', () => {
  // The session's answer (signed in, offline), the user, the active terms (none
  // asked: null), the stored accounts (none read: null), the calls.
  const cases: Array<[string, Answers, [boolean, boolean], string | null, string[] | null, string[] | null, string[]]> = [
    ['no stored session: nothing asked of the service', { auth_check: () => false, ...stored }, [false, false], null, null, null, CHECKED],
    ['a broken check', { auth_check: fail('broken'), ...stored }, [false, false], null, null, null, CHECKED],
    [
      'renewed, no active terms',
      { auth_check: () => true, auth_refresh_session: () => ({ user }), get_active_disclaimer: () => null, ...stored },
      [true, false],
      'alice',
      [],
      ['carol'],
      RENEWED_READ,
    ],
    [
      'renewed, terms to accept',
      { auth_check: () => true, auth_refresh_session: () => ({ user }), get_active_disclaimer: (a) => (a?.dtype === 'terms' ? terms : null), ...stored },
      [true, false],
      'alice',
      ['用户协议'],
      ['carol'],
      RENEWED_READ,
    ],
    [
      'the service out of reach: signed in, offline',
      { auth_check: () => true, auth_refresh_session: fail('NETWORK:网络连接失败'), get_active_disclaimer: fail('NETWORK:网络连接失败'), ...stored },
      [true, true],
      null,
      [],
      ['carol'],
      RENEWED_READ,
    ],
    [
      'the renewal refused',
      { auth_check: () => true, auth_refresh_session: fail('刷新令牌已过期'), get_active_disclaimer: () => null, ...stored },
      [false, false],
      null,
      [],
      ['carol'],
      RENEWED_READ,
    ],
  ];
  for (const [name, answers, [signedIn, offline], username, terms, accounts, calls] of cases) {
    it(name, async () => {
      const started = await startWith(answers);
      expect([started.session?.isLoggedIn, started.session?.isServerDown]).toEqual([signedIn, offline]);
      expect(started.session?.user?.username ?? null).toBe(username);
      expect(started.terms?.map((t) => t.title) ?? null).toEqual(terms);
      expect(started.accounts?.map((a) => a.username) ?? null).toEqual(accounts);
      expect(started.calls).toEqual(calls);
      // Held whenever the check found a session, whatever its renewal answered.
      expect(started.held).toBe(calls.includes('auth_refresh_session'));
    });
  }

  it('a page sent with the sign-in page drawn asks nothing of the session, and draws no loading screen first', async () => {
    vi.stubGlobal('document', { documentElement: { dataset: { start: 'signed-out' } } });
    try {
      const started = await startWith({ auth_check: () => true, ...stored });
      expect(started.session).toEqual({ isLoggedIn: false, user: null, isServerDown: false });
      expect([started.terms, started.accounts, started.held]).toEqual([null, null, false]);
      expect(started.calls).toEqual(['get_db_path', 'plugin:sql|load']);
      const { startAnswers } = await import('./beginAtStart');
      expect([startAnswers.signInDrawn, startAnswers.session.answer()?.isLoggedIn]).toEqual([true, false]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('tells that a session is held while its renewal is still on its way', async () => {
    invoke.mockImplementation(async (name: string, args?: Record<string, unknown>) => {
      if (name === 'auth_check') return true;
      if (name === 'auth_refresh_session') return new Promise(() => undefined);
      return stored[name]?.(args) ?? null;
    });
    vi.resetModules();
    const { startAnswers } = await import('./beginAtStart');
    expect(await startAnswers.held).toBe(true);
    expect(startAnswers.session.answer()).toBeNull();
  });
});
