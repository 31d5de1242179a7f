// A page holding edits that leaving would discard asks first: while it has such
// edits it registers a guard, and the shell hands every change of page to it.
// The guard calls `leave` once the user agrees; a reload or a closed tab gets
// the browser's own question.
import { useEffect } from 'react';

export type LeaveGuard = (leave: () => void) => void;

let current: LeaveGuard | null = null;

export function leavePage(leave: () => void) {
  if (current) current(leave);
  else leave();
}

// `guard`: null while there is nothing to lose.
export function useLeaveGuard(guard: LeaveGuard | null) {
  useEffect(() => {
    if (!guard) return;
    current = guard;
    const askOnUnload = (event: BeforeUnloadEvent) => event.preventDefault();
    window.addEventListener('beforeunload', askOnUnload);
    return () => {
      if (current === guard) current = null;
      window.removeEventListener('beforeunload', askOnUnload);
    };
  }, [guard]);
}
