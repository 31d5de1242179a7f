// One start at a time: a second click while the start command is still
// answering would start the same task twice.
import { useRef } from 'react';

export function useStartGuard() {
  const pending = useRef(false);
  return async (start: () => Promise<void>) => {
    if (pending.current) return;
    pending.current = true;
    try {
      await start();
    } finally {
      pending.current = false;
    }
  };
}
