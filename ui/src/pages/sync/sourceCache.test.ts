import { describe, expect, it } from 'vitest';
import { isFresh } from './sourceCache';

describe('isFresh', () => {
  const now = 1_700_000_000_000;
  it.each([[59, true], [60, false], [61, false], [0, true]])('a list %s minutes old', (minutes, fresh) => {
    expect(isFresh({ timestamp: now - minutes * 60_000 }, now)).toBe(fresh);
  });
});
