import { describe, expect, it } from 'vitest';
import { DialogTurns } from './dialogTurns';

// Each step: [kind, wanted] → the kind whose dialog is open afterwards.
type Step = [string, boolean, string | null];

describe('DialogTurns', () => {
  it.each<[string, Step[]]>([
    ['the crash report opens first when both arrive together, the pop-ups after it', [
      ['crash', true, 'crash'], ['announcements', true, 'crash'], ['crash', false, 'announcements'],
      ['announcements', false, null],
    ]],
    ['a crash report that arrives while a pop-up is open takes its place, and the pop-up comes back after it', [
      ['announcements', true, 'announcements'], ['crash', true, 'crash'], ['crash', false, 'announcements'],
      ['announcements', false, null],
    ]],
    ['a pop-up that arrives while the crash report is open waits', [
      ['crash', true, 'crash'], ['announcements', true, 'crash'], ['crash', false, 'announcements'],
    ]],
    ['a kind that stops waiting before its turn never opens', [
      ['crash', true, 'crash'], ['announcements', true, 'crash'], ['announcements', false, 'crash'],
      ['crash', false, null],
    ]],
    ['asking twice changes nothing, and a kind can come back later', [
      ['announcements', true, 'announcements'], ['announcements', true, 'announcements'],
      ['announcements', false, null], ['announcements', false, null], ['crash', true, 'crash'],
    ]],
  ])('%s', (_, steps) => {
    const turns = new DialogTurns(['crash', 'announcements']);
    const seen = steps.map(([kind, wanted]) => {
      turns.want(kind, wanted);
      return turns.current();
    });
    expect(seen).toEqual(steps.map(([, , open]) => open));
  });

  it('tells its listeners when the turn moves', () => {
    const turns = new DialogTurns(['crash', 'announcements']);
    let calls = 0;
    const stop = turns.subscribe(() => { calls += 1; });
    turns.want('crash', true);
    turns.want('crash', true);
    stop();
    turns.want('crash', false);
    expect(calls).toBe(1);
  });
});
