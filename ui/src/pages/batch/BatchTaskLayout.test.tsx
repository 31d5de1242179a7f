// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { BatchTaskLayout } from './BatchTaskLayout';
import type { BatchProgress, TaskLog } from './types';

beforeAll(stubMatchMedia);
afterEach(cleanup);

const line = (message: string, level: string): TaskLog => ({ task_id: 't', timestamp: 1, level, message });
const LOGS = [line('磁盘 Error 出现', 'error'), line('复制完成', 'success'), line('跳过 a', 'warning')];
const PROGRESS = { total: 4, processed: 4, total_files: 3, total_dirs: 1, success: 3, errors: 0, skipped: 1,
  current_batch: 2, total_batches: 2 } as BatchProgress;

function layout(props: { logs?: TaskLog[]; isRunning?: boolean; progress?: BatchProgress | null }, onClear = vi.fn()) {
  const all = { logs: [], isRunning: false, progress: null, ...props };
  return <BatchTaskLayout {...all} onClearLogs={onClear} elapsed={125} actions={<button>开始复制</button>}>
    <div>form</div>
  </BatchTaskLayout>;
}
const clearButton = () => screen.getByRole('button', { name: /清\s*空/ }) as HTMLButtonElement;

describe('BatchTaskLayout', { timeout: 60_000 }, () => {
  it('opens its log drawer when a run starts and keeps 清空 off until it ends', async () => {
    const view = render(layout({ logs: [] }));
    expect(screen.getByRole('button', { name: '执行日志' })).toBeTruthy();
    expect(screen.queryByText('暂无日志')).toBeNull();

    await act(async () => { view.rerender(layout({ logs: LOGS.slice(0, 1), isRunning: true, progress: PROGRESS })); });
    expect(screen.getByRole('button', { name: '执行日志 (1)' })).toBeTruthy();
    expect(screen.getByTestId('batch-progress').textContent).toContain('02:05');
    expect(clearButton().disabled).toBe(true);

    const onClear = vi.fn();
    await act(async () => { view.rerender(layout({ logs: LOGS.slice(0, 1), isRunning: false }, onClear)); });
    expect(screen.queryByTestId('batch-progress')).toBeNull();
    fireEvent.click(clearButton());
    expect(onClear).toHaveBeenCalledOnce();
  });

  it('shows the bar from the start of a run, before the task has reported its totals', async () => {
    const view = render(layout({ logs: [], isRunning: true, progress: null }));
    await act(async () => {});
    const panel = () => screen.getByTestId('batch-progress');
    expect(panel().querySelector('.batch-progress-bar > span')?.textContent).toBe('准备中');
    expect(panel().querySelector('.ant-progress-status-active')).toBeTruthy();
    await act(async () => {
      view.rerender(layout({ logs: [], isRunning: true, progress: { ...PROGRESS, processed: 0, success: 0, skipped: 0 } }));
    });
    expect(panel().querySelector('.batch-progress-bar > span')?.textContent).toBe('0 / 4');
  });

  it('searches the messages in any letter case and shows each line with its level', async () => {
    render(layout({ logs: LOGS }));
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: '执行日志 (3)' })); });
    expect(screen.getByText('[ERROR] 磁盘 Error 出现').style.color).toBe('rgb(239, 68, 68)');
    expect(screen.getByText('[SUCCESS] 复制完成')).toBeTruthy();

    const search = screen.getByPlaceholderText('搜索日志...');
    // The search runs once typing pauses.
    fireEvent.change(search, { target: { value: 'ERROR' } });
    expect(await screen.findByText('匹配 1 / 3 条')).toBeTruthy();
    expect(screen.queryByText('[SUCCESS] 复制完成')).toBeNull();
    // The level prefix is not searched.
    fireEvent.change(search, { target: { value: 'warning' } });
    expect(await screen.findByText('匹配 0 / 3 条')).toBeTruthy();
    expect(screen.getByText('无匹配日志')).toBeTruthy();
  });
});
