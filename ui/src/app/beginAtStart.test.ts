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
  return { session, terms, calls };
}

beforeEach(() => {
  invoke.mockReset();
});

describe('the round trips begun at start', () => {
  // The session's answer (signed in, offline), the user, the active terms (none asked: null), the calls.
  const cases: Array<[string, Answers, [boolean, boolean], string | null, string[] | null, string[]]> = [
    ['no stored session: nothing asked of the service', { auth_check: () => false }, [false, false], null, null, ['auth_check']],
    ['a broken check', { auth_check: fail('broken') }, [false, false], null, null, ['auth_check']],
    [
      'renewed, no active terms',
      { auth_check: () => true, auth_refresh_session: () => ({ user }), get_active_disclaimer: () => null },
      [true, false],
      'alice',
      [],
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
    [
      'renewed, terms to accept',
      { auth_check: () => true, auth_refresh_session: () => ({ user }), get_active_disclaimer: (a) => (a?.dtype === 'terms' ? terms : null) },
      [true, false],
      'alice',
      ['用户协议'],
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
    [
      'the service out of reach: signed in, offline',
      { auth_check: () => true, auth_refresh_session: fail('NETWORK:网络连接失败'), get_active_disclaimer: fail('NETWORK:网络连接失败') },
      [true, true],
      null,
      [],
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
    [
      'the renewal refused',
      { auth_check: () => true, auth_refresh_session: fail('刷新令牌已过期'), get_active_disclaimer: () => null },
      [false, false],
      null,
      [],
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
  ];
  for (const [name, answers, [signedIn, offline], username, terms, calls] of cases) {
    it(name, async () => {
      const started = await startWith(answers);
      expect([started.session?.isLoggedIn, started.session?.isServerDown]).toEqual([signedIn, offline]);
      expect(started.session?.user?.username ?? null).toBe(username);
      expect(started.terms?.map((t) => t.title) ?? null).toEqual(terms);
      expect(started.calls).toEqual(calls);
    });
  }
});
