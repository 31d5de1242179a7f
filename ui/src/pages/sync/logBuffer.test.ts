import { describe, expect, it } from 'vitest';
import { appendLine, EMPTY_BUFFER, fromStored, MAX_LOG_LINES } from './logBuffer';

const line = (n: number, message = `line ${n}`) => ({ task_id: 't', timestamp: 1000 + n, level: 'info', message });

describe('log buffer', () => {
  it('keeps 500 lines, dropping the oldest', () => {
    let buffer = EMPTY_BUFFER;
    for (let n = 0; n < MAX_LOG_LINES; n++) buffer = appendLine(buffer, line(n));
    expect(buffer.lines).toHaveLength(500);
    buffer = appendLine(buffer, line(500));
    expect(buffer.lines).toHaveLength(500);
    expect(buffer.lines[0]).toEqual(line(1));
    expect(buffer.lines.at(-1)).toEqual(line(500));
  });

  it('takes at most the newest 500 stored lines', () => {
    const stored = Array.from({ length: 600 }, (_, n) => line(n));
    expect(fromStored(stored).lines[0]).toEqual(line(100));
  });

  it.each([
    ['replayed lines that are stored', [1, 2, 3], [2, 3, 4, 5], [1, 2, 3, 4, 5]],
    ['all stored lines replayed', [1, 2, 3], [1, 2, 3], [1, 2, 3]],
    ['no overlap', [1, 2], [3, 4], [1, 2, 3, 4]],
    ['nothing stored', [], [1, 2], [1, 2]],
  ])('merges %s without doubles', (_, stored, events, merged) => {
    let buffer = fromStored(stored.map((n) => line(n)));
    for (const n of events) buffer = appendLine(buffer, line(n));
    expect(buffer.lines).toEqual(merged.map((n) => line(n)));
  });

  it('keeps a line that repeats an older one once the overlap has ended', () => {
    let buffer = fromStored([line(1, 'same'), line(2)]);
    buffer = appendLine(buffer, line(3));
    buffer = appendLine(buffer, line(1, 'same'));
    expect(buffer.lines.map((l) => l.message)).toEqual(['same', 'line 2', 'line 3', 'same']);
  });
});
