import { describe, expect, it } from 'vitest';
import { appendLine, appendLines, fromStored, MAX_LOG_LINES } from './logBuffer';

const line = (n: number) => ({ task_id: 't', timestamp: 1000 + n, level: 'info', message: `line ${n}` });

describe('log buffer', () => {
  it('keeps 500 lines, dropping the oldest', () => {
    let lines = fromStored([]);
    for (let n = 0; n < MAX_LOG_LINES; n++) lines = appendLine(lines, line(n));
    expect(lines).toHaveLength(500);
    lines = appendLine(lines, line(500));
    expect(lines).toHaveLength(500);
    expect(lines[0]).toEqual(line(1));
    expect(lines.at(-1)).toEqual(line(500));
  });

  it('adds lines that came together in their order, keeping the newest 500', () => {
    const first = Array.from({ length: 450 }, (_, n) => line(n));
    const more = Array.from({ length: 100 }, (_, n) => line(450 + n));
    const lines = appendLines(first, more);
    expect(lines).toHaveLength(500);
    expect(lines[0]).toEqual(line(50));
    expect(lines.at(-1)).toEqual(line(549));
    expect(appendLines(first, [])).toBe(first);
  });

  it('takes at most the newest 500 stored lines', () => {
    const stored = Array.from({ length: 600 }, (_, n) => line(n));
    expect(fromStored(stored)[0]).toEqual(line(100));
  });
});
