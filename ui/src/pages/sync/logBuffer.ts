// A task's live log in memory: at most 500 lines, filled once from the store
// and then from the run's events.
import type { SyncLogLine } from './types';

export const MAX_LOG_LINES = 500;

// The bridge hands a new listener up to this many events sent before it
// listened; those may repeat the newest stored lines.
export const REPLAYED_EVENTS = 32;

export interface LogBuffer {
  lines: SyncLogLine[];
  // Stored lines that a replayed event may still repeat, oldest first.
  storedTail: SyncLogLine[];
}

export const EMPTY_BUFFER: LogBuffer = { lines: [], storedTail: [] };

function cut(lines: SyncLogLine[]): SyncLogLine[] {
  return lines.length >= MAX_LOG_LINES ? lines.slice(-(MAX_LOG_LINES - 1)) : lines;
}

export function fromStored(lines: SyncLogLine[]): LogBuffer {
  return { lines: lines.slice(-MAX_LOG_LINES), storedTail: lines.slice(-REPLAYED_EVENTS) };
}

const sameLine = (a: SyncLogLine, b: SyncLogLine) =>
  a.timestamp === b.timestamp && a.level === b.level && a.message === b.message;

// Events arrive in the order the run sent them, so the replayed ones repeat a
// run of stored lines; the first line that is not among them ends the overlap.
export function appendLine(buffer: LogBuffer, line: SyncLogLine): LogBuffer {
  const repeated = buffer.storedTail.findIndex((stored) => sameLine(stored, line));
  if (repeated >= 0) return { lines: buffer.lines, storedTail: buffer.storedTail.slice(repeated + 1) };
  return { lines: [...cut(buffer.lines), line], storedTail: [] };
}
