// One clock for every countdown on the page: a single timer runs while any
// cell shows a countdown, and only those cells render on its tick.
import { useSyncExternalStore } from 'react';

const listeners = new Set<() => void>();
let timer: ReturnType<typeof setInterval> | null = null;
let now = Math.floor(Date.now() / 1000);

function subscribe(listener: () => void) {
  listeners.add(listener);
  if (!timer) {
    now = Math.floor(Date.now() / 1000);
    timer = setInterval(() => {
      now = Math.floor(Date.now() / 1000);
      listeners.forEach((l) => l());
    }, 1000);
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer) {
      clearInterval(timer);
      timer = null;
    }
  };
}

// Without a running timer the stored time may be old: read the clock again.
function snapshot(): number {
  if (!timer) now = Math.floor(Date.now() / 1000);
  return now;
}

export function useNowSeconds(): number {
  return useSyncExternalStore(subscribe, snapshot);
}
