// A task's live log in memory: at most 500 lines, filled once from the store
// and then from the run's events.
import type { SyncLogLine } from './types';

export const MAX_LOG_LINES = 500;

export function fromStored(lines: SyncLogLine[]): SyncLogLine[] {
  return lines.slice(-MAX_LOG_LINES);
}

export function appendLine(lines: SyncLogLine[], line: SyncLogLine): SyncLogLine[] {
  const kept = lines.length >= MAX_LOG_LINES ? lines.slice(-(MAX_LOG_LINES - 1)) : lines;
  return [...kept, line];
}
