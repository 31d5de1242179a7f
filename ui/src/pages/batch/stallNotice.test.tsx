// @vitest-environment jsdom
import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useStallNotice } from './stallNotice';
import type { BatchProgress, TaskLog } from './types';

const line = (level: string, message: string): TaskLog =>
  ({ task_id: 't', timestamp: 1, level, message });
const stall = line('warning', '查询文件列表: 网盘无响应，正在等待…');
const started = line('info', '开始批量复制');
const progress = (processed: number) => ({ task_id: 't', total: 2, processed }) as BatchProgress;

type Props = { logs: TaskLog[]; progress: BatchProgress | null; running: boolean };
const hook = (initialProps: Props) =>
  renderHook(({ logs, progress: p, running }: Props) => useStallNotice(logs, p, running), { initialProps });

describe('the stall notice of the progress panel', () => {
  it.each<[string, Props, boolean]>([
    ['the last line of a running task is the notice', { logs: [started, stall], progress: null, running: true }, true],
    ['the task has ended', { logs: [started, stall], progress: null, running: false }, false],
    ['a later line came after the notice', { logs: [stall, started], progress: null, running: true }, false],
    ['the same words at another level', { logs: [line('info', stall.message)], progress: null, running: true }, false],
    ['no lines yet', { logs: [], progress: null, running: true }, false],
  ])('%s', (_, props, shown) => {
    expect(hook(props).result.current).toBe(shown);
  });

  it('goes when progress comes after the notice, and comes back with a new notice', () => {
    const view = hook({ logs: [started, stall], progress: progress(0), running: true });
    expect(view.result.current).toBe(true);
    view.rerender({ logs: [started, stall], progress: progress(1), running: true });
    expect(view.result.current).toBe(false);
    view.rerender({ logs: [started, stall, stall], progress: progress(1), running: true });
    expect(view.result.current).toBe(true);
  });
});
