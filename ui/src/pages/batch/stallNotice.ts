// A run's drive request that has had no answer for seconds is told in its log
// as "{call}: 网盘无响应，正在等待…"; the progress panel shows the same words
// while that line is the run's latest news, so a silent drive never looks
// like a hung program.
import { useRef } from 'react';
import type { BatchProgress, TaskLog } from './types';

export const STALL_NOTICE = '网盘无响应，正在等待…';

export function isStallLine(line: TaskLog | undefined): boolean {
  return !!line && line.level === 'warning' && line.message.endsWith(STALL_NOTICE);
}

// True while the run goes on and its last line is a stall notice that no
// progress report has followed.
export function useStallNotice(logs: TaskLog[], progress: BatchProgress | null, isRunning: boolean): boolean {
  // The lines of the render before, and how many there were before progress last came:
  // a stall line among those is over.
  const previousLines = useRef(0);
  const atProgress = useRef<{ progress: BatchProgress | null; lines: number }>({ progress, lines: -1 });
  if (atProgress.current.progress !== progress) atProgress.current = { progress, lines: previousLines.current };
  previousLines.current = logs.length;
  return isRunning && isStallLine(logs[logs.length - 1]) && logs.length > atProgress.current.lines;
}
