// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TIMER_CHECK_MS, useMonitorTimer } from './useMonitorTimer';

const MINUTE = 60_000;
type Inputs = Parameters<typeof useMonitorTimer>[0];
const ON: Inputs = { enabled: true, intervalSeconds: 1800, bduss: 'B', stoken: 'S', uk: 1 };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function timer(inputs: Inputs) {
  const tick = vi.fn();
  const hook = renderHook((props: Inputs) => useMonitorTimer(props, tick), { initialProps: inputs });
  return { tick, hook };
}

describe('the monitor timer', () => {
  it('first collects one interval after it starts, then once per interval', () => {
    const { tick } = timer(ON);
    vi.advanceTimersByTime(30 * MINUTE - 1);
    expect(tick).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(tick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(30 * MINUTE);
    expect(tick).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<Inputs>]>([
    ['the interval', { intervalSeconds: 3600 }],
    ['the switch', { enabled: false }],
    ['the account', { uk: 2 }],
    ['the cookies', { stoken: 'S2' }],
  ])('a change of %s starts the wait afresh', (_, change) => {
    const { tick, hook } = timer(ON);
    vi.advanceTimersByTime(20 * MINUTE);
    hook.rerender({ ...ON, ...change });
    vi.advanceTimersByTime(20 * MINUTE);
    expect(tick).not.toHaveBeenCalled();
    hook.rerender(ON);
    vi.advanceTimersByTime(30 * MINUTE);
    expect(tick).toHaveBeenCalledTimes(1);
  });

  it('answers when the next collection is due, moved on by each collection, and none while off', () => {
    vi.setSystemTime(new Date('2026-03-01T08:00:00Z'));
    const start = Date.now();
    const { hook } = timer(ON);
    expect(hook.result.current).toBe(start + 30 * MINUTE);
    act(() => { vi.advanceTimersByTime(30 * MINUTE); });
    expect(hook.result.current).toBe(start + 60 * MINUTE);
    hook.rerender({ ...ON, enabled: false });
    expect(hook.result.current).toBeNull();
  });

  it('stays off without cookies or an account, and stops when the page goes', () => {
    for (const off of [{ bduss: '' }, { uk: 0 }, { enabled: false }]) {
      const { tick, hook } = timer({ ...ON, ...off });
      vi.advanceTimersByTime(120 * MINUTE);
      expect(tick).not.toHaveBeenCalled();
      hook.unmount();
    }
    const { tick, hook } = timer(ON);
    hook.unmount();
    vi.advanceTimersByTime(120 * MINUTE);
    expect(tick).not.toHaveBeenCalled();
  });

  it('a stored interval below 60 s counts as 60 s', () => {
    const { tick } = timer({ ...ON, intervalSeconds: 0 });
    vi.advanceTimersByTime(TIMER_CHECK_MS * 5);
    expect(tick).toHaveBeenCalledTimes(5);
  });

  it('checks that were held back collect late, once, and the interval counts from that collection', () => {
    const { tick } = timer(ON);
    // A hidden tab: the wall clock runs on while the checks wait.
    vi.setSystemTime(Date.now() + 95 * MINUTE);
    vi.advanceTimersByTime(TIMER_CHECK_MS);
    expect(tick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(29 * MINUTE);
    expect(tick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(MINUTE);
    expect(tick).toHaveBeenCalledTimes(2);
  });
});
