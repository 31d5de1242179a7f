// A task's live log in memory: at most 500 lines, filled once from the store
// and then from the run's events.
import type { SyncLogLine } from './types';

export const MAX_LOG_LINES = 500;

export function fromStored(lines: SyncLogLine[]): SyncLogLine[] {
  return lines.slice(-MAX_LOG_LINES);
}

export function appendLine(lines: SyncLogLine[], line: SyncLogLine): SyncLogLine[] {
  return appendLines(lines, [line]);
}

// Lines that arrived together, added in one change.
export function appendLines(lines: SyncLogLine[], more: SyncLogLine[]): SyncLogLine[] {
  if (more.length === 0) return lines;
  const joined = lines.concat(more);
  return joined.length > MAX_LOG_LINES ? joined.slice(-MAX_LOG_LINES) : joined;
}
