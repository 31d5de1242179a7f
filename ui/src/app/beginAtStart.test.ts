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
  const { answerOfStart } = await import('./beginAtStart');
  return { answer: await answerOfStart, calls };
}

beforeEach(() => {
  invoke.mockReset();
});

describe('the screen the start leads to', () => {
  const cases: Array<[string, Answers, string, string | null, string[]]> = [
    ['no stored session: nothing asked of the service', { auth_check: () => false }, 'sign-in', null, ['auth_check']],
    ['a broken check', { auth_check: fail('broken') }, 'sign-in', null, ['auth_check']],
    [
      'renewed, no active terms',
      { auth_check: () => true, auth_refresh_session: () => ({ user }), get_active_disclaimer: () => null },
      'dashboard',
      'alice',
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
    [
      'renewed, terms to accept',
      { auth_check: () => true, auth_refresh_session: () => ({ user }), get_active_disclaimer: (a) => (a?.dtype === 'terms' ? terms : null) },
      'terms',
      'alice',
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
    [
      'the service out of reach: signed in, offline',
      { auth_check: () => true, auth_refresh_session: fail('NETWORK:网络连接失败'), get_active_disclaimer: fail('NETWORK:网络连接失败') },
      'dashboard',
      null,
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
    [
      'the renewal refused',
      { auth_check: () => true, auth_refresh_session: fail('刷新令牌已过期'), get_active_disclaimer: () => null },
      'sign-in',
      null,
      ['auth_check', 'auth_refresh_session', 'get_active_disclaimer', 'get_active_disclaimer', 'get_active_disclaimer'],
    ],
  ];
  for (const [name, answers, screen, username, calls] of cases) {
    it(name, async () => {
      const started = await startWith(answers);
      expect(started.answer.screen).toBe(screen);
      expect(started.answer.user?.username ?? null).toBe(username);
      expect(started.calls).toEqual(calls);
    });
  }
});
