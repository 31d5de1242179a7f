// The monitor's automatic collection. It looks every 60 s whether the
// interval has passed, in wall time since it started or since its last
// collection, so that a timer slowed down in a hidden window or tab collects
// at most a minute late and never twice in a row. The first collection comes
// one interval after the start; any change of the inputs starts it afresh.
// Answers when the next collection is due (ms since the epoch), null while off.
import { useEffect, useRef, useState } from 'react';

export const TIMER_CHECK_MS = 60_000;
export const MIN_INTERVAL_SECONDS = 60;

export function useMonitorTimer({ enabled, intervalSeconds, bduss, stoken, uk }: {
  enabled: boolean; intervalSeconds: number; bduss: string; stoken: string; uk: number;
}, tick: () => void): number | null {
  const [nextAt, setNextAt] = useState<number | null>(null);
  const latestTick = useRef(tick);
  latestTick.current = tick;
  const active = enabled && !!bduss && !!stoken && !!uk;
  useEffect(() => {
    if (!active) {
      setNextAt(null);
      return;
    }
    const period = Math.max(intervalSeconds, MIN_INTERVAL_SECONDS) * 1000;
    let last = Date.now();
    setNextAt(last + period);
    const timer = setInterval(() => {
      if (Date.now() - last < period) return;
      last = Date.now();
      setNextAt(last + period);
      latestTick.current();
    }, TIMER_CHECK_MS);
    return () => clearInterval(timer);
  }, [active, intervalSeconds, bduss, stoken, uk]);
  return nextAt;
}
