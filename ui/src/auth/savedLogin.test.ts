// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { SAVED_LOGIN_KEY, forgetLogin, readSavedLogin, rememberLogin } from './savedLogin';

const HOUR = 3_600_000;
const now = 1_800_000_000_000;
afterEach(() => localStorage.clear());

describe('saved login', () => {
  it('is valid for 720 hours', () => {
    const cases: Array<[string | null, string | null, boolean]> = [
      [JSON.stringify({ username: 'amy', saved_at: now - 719 * HOUR }), 'amy', true],
      [JSON.stringify({ username: 'amy', saved_at: now - 721 * HOUR }), null, false],
      [JSON.stringify({ username: 'amy' }), null, false],
      [JSON.stringify({ saved_at: now - HOUR }), '', true],
      ['not json', null, true],
    ];
    for (const [stored, expected, kept] of cases) {
      localStorage.clear();
      if (stored !== null) localStorage.setItem(SAVED_LOGIN_KEY, stored);
      expect(readSavedLogin(now), String(stored)).toBe(expected);
      expect(localStorage.getItem(SAVED_LOGIN_KEY) !== null, String(stored)).toBe(kept);
    }
  });

  it('keeps only the user name and the time', () => {
    rememberLogin('amy', now);
    expect(JSON.parse(localStorage.getItem(SAVED_LOGIN_KEY)!)).toEqual({ username: 'amy', saved_at: now });
    forgetLogin();
    expect(localStorage.getItem(SAVED_LOGIN_KEY)).toBeNull();
  });
});
