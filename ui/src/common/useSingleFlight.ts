// Runs one action at a time: a call while the last one is still in flight is
// dropped, so a confirmation sends one request however often Enter or OK is
// pressed before its answer comes.
import { useCallback, useRef } from 'react';

export function useSingleFlight() {
  const inFlight = useRef(false);
  return useCallback(async (action: () => Promise<void>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    try {
      await action();
    } finally {
      inFlight.current = false;
    }
  }, []);
}
