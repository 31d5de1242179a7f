// A flag that is up while an action runs: a spinner, a button's loading state.
//
// The call made last owns the flag. An earlier call that ends while a later one
// runs leaves the flag up, and one that ends after it leaves it down: a page
// waits for the answer it asked for last, and a stale answer neither hides its
// spinner nor shows one again. The flag falls however the action ends, and is
// never set once the component is gone.
import { useCallback, useEffect, useRef, useState } from 'react';

// Whether the call's answer is still wanted: no later call, no drop, still mounted.
export type IsCurrent = () => boolean;

export interface RunOptions {
  // Counts as the latest call without raising the flag: a refresh behind what
  // is already shown.
  quiet?: boolean;
}

export type RunBusy = <T>(action: (isCurrent: IsCurrent) => Promise<T>, options?: RunOptions) => Promise<T>;

// `run` answers what the action answers and rethrows what it throws; `drop`
// lowers the flag now and makes every call in flight stale. Both keep their
// identity across renders.
export function useBusy(startsBusy = false): [busy: boolean, run: RunBusy, drop: () => void] {
  const [busy, setBusy] = useState(startsBusy);
  const latest = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => { mounted.current = false; };
  }, []);

  const run = useCallback(async <T,>(action: (isCurrent: IsCurrent) => Promise<T>, options: RunOptions = {}) => {
    const call = ++latest.current;
    const isCurrent = () => mounted.current && call === latest.current;
    if (!options.quiet && mounted.current) setBusy(true);
    try {
      return await action(isCurrent);
    } finally {
      if (isCurrent()) setBusy(false);
    }
  }, []) as RunBusy;

  const drop = useCallback(() => {
    latest.current++;
    if (mounted.current) setBusy(false);
  }, []);

  return [busy, run, drop];
}
