// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useBusy } from './useBusy';

afterEach(() => vi.restoreAllMocks());

// An action that ends when the test says so.
function pending<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => { resolve = yes; reject = no; });
  return { promise, resolve, reject };
}

function busyHook(startsBusy?: boolean) {
  const hook = renderHook(() => useBusy(startsBusy));
  return { hook, busy: () => hook.result.current[0], run: hook.result.current[1], drop: hook.result.current[2] };
}

describe('useBusy', () => {
  it('is up while the action runs and answers what it answers', async () => {
    const { busy, run } = busyHook();
    const answer = pending<number>();
    let result: Promise<number>;
    act(() => { result = run(() => answer.promise); });
    expect(busy()).toBe(true);
    await act(async () => answer.resolve(7));
    await expect(result!).resolves.toBe(7);
    expect(busy()).toBe(false);
  });

  it('falls when the action throws, and the throw reaches the caller', async () => {
    const { busy, run } = busyHook();
    const answer = pending();
    let result: Promise<void>;
    act(() => { result = run(() => answer.promise); });
    await act(async () => { answer.reject(new Error('拒绝')); await result!.catch(() => undefined); });
    await expect(result!).rejects.toThrow('拒绝');
    expect(busy()).toBe(false);
  });

  it('sets nothing once the component is gone', async () => {
    const errors = vi.spyOn(console, 'error');
    const { hook, run } = busyHook();
    const answer = pending();
    const seen: boolean[] = [];
    let result: Promise<void>;
    act(() => { result = run(async (isCurrent) => { await answer.promise; seen.push(isCurrent()); }); });
    hook.unmount();
    await act(async () => { answer.resolve(); await result!; });
    expect(seen).toEqual([false]);
    expect(errors).not.toHaveBeenCalled();
  });

  // Two overlapping calls, ending in either order.
  it.each([
    ['the earlier ends first: still up until the later ends', ['first', 'second'], [true, false]],
    ['the later ends first: down, and the earlier one leaves it down', ['second', 'first'], [false, false]],
  ] as const)('%s', async (_, order, flags) => {
    const { busy, run } = busyHook();
    const calls = { first: pending(), second: pending() };
    const current: Record<string, boolean> = {};
    const started = Object.fromEntries(Object.entries(calls).map(([name, call]) => {
      let result!: Promise<void>;
      act(() => { result = run(async (isCurrent) => { await call.promise; current[name] = isCurrent(); }); });
      return [name, result];
    }));
    const seen: boolean[] = [];
    for (const name of order) {
      await act(async () => { calls[name].resolve(); await started[name]; });
      seen.push(busy());
    }
    expect(seen).toEqual(flags);
    expect(current).toEqual({ first: false, second: true });
  });

  it('a quiet call leaves the flag down but overtakes a call in flight', async () => {
    const { busy, run } = busyHook();
    const alone = pending();
    let aloneEnd: Promise<void>;
    act(() => { aloneEnd = run(() => alone.promise, { quiet: true }); });
    expect(busy()).toBe(false);
    await act(async () => { alone.resolve(); await aloneEnd; });

    const loud = pending();
    const quiet = pending();
    let loudEnd: Promise<void>, quietEnd: Promise<void>;
    act(() => { loudEnd = run(() => loud.promise); });
    act(() => { quietEnd = run(() => quiet.promise, { quiet: true }); });
    expect(busy()).toBe(true);
    await act(async () => { loud.resolve(); await loudEnd; });
    expect(busy()).toBe(true);
    await act(async () => { quiet.resolve(); await quietEnd; });
    expect(busy()).toBe(false);
  });

  it('drop lowers the flag at once and makes the call in flight stale', async () => {
    const { busy, run, drop } = busyHook(true);
    expect(busy()).toBe(true);
    const answer = pending();
    let wanted: boolean | undefined;
    let result: Promise<void>;
    act(() => { result = run(async (isCurrent) => { await answer.promise; wanted = isCurrent(); }); });
    act(() => drop());
    expect(busy()).toBe(false);
    await act(async () => { answer.resolve(); await result!; });
    expect([busy(), wanted]).toEqual([false, false]);
  });
});
