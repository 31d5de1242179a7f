// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { stubMatchMedia } from '../../testing/antdJsdom';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const row = (task_id: string, operation_type: string, extra = {}) => ({
  id: 1, task_id, task_type: 'batch', operation_type, status: 'success', config_json: '{}', result_json: null,
  error_message: null, created_at: Math.floor(Date.now() / 1000), finished_at: null, duration_ms: 1500, ...extra,
});

describe('BatchHistoryDrawer', { timeout: 60_000 }, () => {
  it('lists the rows of its operation type and opens one with its stored lines', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string) => {
      if (command === 'get_batch_history') return [row('m1', 'move'), row('c1', 'copy', {
        status: 'failed', error_message: '批量复制失败: 网络', config_json: '{"source_count":2,"target_dirs":["/x"]}',
      })];
      if (command === 'get_batch_task_logs') return [{ task_id: 'c1', timestamp: 1, level: 'error', message: '<b>坏</b>' }];
      return null;
    });
    render(<BatchHistoryDrawer open onClose={() => {}} operationType="copy" />);
    await act(async () => {});
    expect(vi.mocked(invoke).mock.calls[0]).toEqual(['get_batch_history', { limit: 100, operationType: 'copy', offset: 0 }]);
    expect(screen.getAllByText('失败')).toHaveLength(1);
    expect(screen.queryByText('移动')).toBeNull();

    await act(async () => { fireEvent.click(screen.getByText('耗时 1秒')); });
    expect(vi.mocked(invoke).mock.calls.at(-1)).toEqual(['get_batch_task_logs', { taskId: 'c1', limit: 500, fromEnd: true, skipNewest: 0 }]);
    expect(screen.getByText('执行详情')).toBeTruthy();
    expect(screen.getByText('/x')).toBeTruthy();
    expect(screen.getByText('批量复制失败: 网络')).toBeTruthy();
    expect(screen.getByText('执行日志 (1)')).toBeTruthy();
    // Drive names are text, never markup.
    expect(screen.getByText('<b>坏</b>')).toBeTruthy();
  });

  it('shows the empty picture when no row of its type is among the newest', async () => {
    vi.mocked(invoke).mockResolvedValue([row('m1', 'move')]);
    render(<BatchHistoryDrawer open onClose={() => {}} operationType="rename" />);
    await act(async () => {});
    expect(screen.getByText('暂无执行记录')).toBeTruthy();
  });

  it('goes back to the list from a detail, and keeps the list when a reload fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    let historyFails = false;
    vi.mocked(invoke).mockImplementation(async (command: string) => {
      if (command === 'get_batch_history') {
        if (historyFails) throw 'database is locked';
        return [row('r1', 'rename', { status: 'cancelled', duration_ms: null })];
      }
      throw 'no such task';
    });
    const onClose = vi.fn();
    const drawer = (open: boolean) => <BatchHistoryDrawer open={open} onClose={onClose} operationType="rename" />;
    const view = render(drawer(true));
    await act(async () => {});
    expect(screen.getByText('已取消')).toBeTruthy();
    expect(screen.queryByText(/耗时/)).toBeNull();
    const closeButton = () => screen.getByRole('button', { name: /close/i });

    await act(async () => { fireEvent.click(screen.getByText('已取消')); });
    expect(screen.getByText('执行日志 (0)')).toBeTruthy();
    expect(screen.getByText('暂无日志')).toBeTruthy();
    expect(screen.getByText(/耗时 -$/)).toBeTruthy();
    await act(async () => { fireEvent.click(closeButton()); });
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText('执行历史')).toBeTruthy();

    await act(async () => { fireEvent.click(screen.getByText('已取消')); });
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: '返回列表' })); });
    expect(screen.getByText('执行历史')).toBeTruthy();
    await act(async () => { fireEvent.click(closeButton()); });
    expect(onClose).toHaveBeenCalledOnce();

    historyFails = true;
    await act(async () => { view.rerender(drawer(false)); });
    await act(async () => { view.rerender(drawer(true)); });
    expect(errors).toHaveBeenCalledWith('加载历史记录失败:', 'database is locked');
    expect(screen.getByText('已取消')).toBeTruthy();
  });
});
