// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { stubMatchMedia } from '../../testing/antdJsdom';
import SyncDashboard from './SyncDashboard';
import type { SyncExecutionLog, SyncFileRecord } from './types';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', async (original) => ({
  ...(await original<object>()), listen: vi.fn(async () => () => {}),
}));
vi.mock('@ant-design/plots', () => ({
  Line: ({ data }: { data: unknown[] }) => <div data-testid="line">{data.length}</div>,
  Pie: ({ data }: { data: unknown[] }) => <div data-testid="pie">{JSON.stringify(data)}</div>,
}));

// Answers and toasts come late on a busy machine.
configure({ asyncUtilTimeout: 10_000 });
beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const calls = (command: string) => vi.mocked(invoke).mock.calls.filter(([name]) => name === command).map(([, args]) => args);
const settle = () => act(async () => {});

const run = (id: string, fields: Partial<SyncExecutionLog>): SyncExecutionLog => ({
  id, task_id: 't', sync_type: 'share', started_at: 1_700_000_000, finished_at: 1_700_000_030, status: 'success',
  files_new: 30, files_skipped: 2, files_deleted: 0, files_failed: 1, files_renamed: 0, error_message: null,
  duration_ms: 30_000, api_calls_count: 12, api_avg_response_ms: null, retry_count: null, rate_limit_waits_count: null,
  rate_limit_wait_ms: null, peak_memory_mb: null, concurrent_dirs_avg: null, list_files_ms: null, md5_dedup_ms: null,
  transfer_ms: 12_000, rename_ms: null, delete_ms: null, mirror_sync_ms: null, ...fields,
});
const record = (id: number, netdisk_path: string, fields: Partial<SyncFileRecord> = {}): SyncFileRecord => ({
  id, execution_id: 'r1', task_id: 't', sync_type: 'share', filename: netdisk_path.split('/').pop()!, new_name: null,
  md5: null, file_size: 1_572_864, source_path: null, target_path: netdisk_path, status: 'success', error_message: null,
  synced_at: 1, is_directory: false, operation_type: 'transfer', operation_time: 1_700_000_010, netdisk_path, ...fields,
});

describe('SyncDashboard', { timeout: 120_000 }, () => {
  it('shows the figures of the range, asks by hour for a day, and opens a run with its file records', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string, args?: unknown) => {
      if (command === 'get_baidu_sync_dashboard_stats') {
        return { total_tasks: 3, active_tasks: 1, total_files_synced: 99, total_runs: 4,
          recent_logs: [run('r1', { files_unconfirmed: 2 }), run('r2', { status: 'failed', duration_ms: 10_000, error_message: '网络错误' })],
          daily_stats: [{ date: '2024-01-01', exec_count: 2, total_new: 30, total_skipped: 2, total_deleted: 0, total_failed: 1,
            total_renamed: 0, avg_duration_ms: 20_000 }], status_counts: { success: 1, failed: 1 } };
      }
      if (command === 'list_baidu_sync_file_records') {
        // The back end's path filter, as the query applies it.
        const all = [record(1, '/同步/电影/a.mp4'), record(2, '/同步/剧集/b.mp4', { file_size: 0, status: 'unconfirmed' })];
        const path = (args as { path?: string } | undefined)?.path;
        const records = all.filter((r) => !path || (r.netdisk_path ?? '').includes(path));
        return { total: records.length, records };
      }
      return null;
    });
    render(<App><SyncDashboard /></App>);
    await settle();
    const [first] = calls('get_baidu_sync_dashboard_stats') as { startTime: number; endTime: number; granularity: string }[];
    expect(first.endTime - first.startTime).toBe(168 * 3600);
    expect(first.granularity).toBe('day');
    expect(screen.getByText('50.0%')).toBeTruthy();
    // Both runs of the range, though the tasks' counters say 4.
    expect(screen.getByText('总运行次数').parentElement?.textContent).toBe('总运行次数2');
    expect(screen.getByText('20.0秒')).toBeTruthy();
    expect(screen.getByTestId('pie').textContent).toContain('失败');

    fireEvent.click(screen.getByText('近1天'));
    await settle();
    expect((calls('get_baidu_sync_dashboard_stats').at(-1) as { granularity: string }).granularity).toBe('hour');

    fireEvent.click(screen.getAllByText('详情')[0]);
    await settle();
    expect(calls('list_baidu_sync_file_records')).toEqual([{ executionId: 'r1', offset: 0, limit: 20 }]);
    expect(screen.getByText('2.5f/s')).toBeTruthy();
    expect(screen.getByText('12次')).toBeTruthy();
    expect(screen.getByText('1.5 MB')).toBeTruthy();
    // Writes whose answer was lost: counted in the run's summary, tagged in its records.
    expect(document.querySelector('.sync-run-summary')?.textContent).toContain('| 删除 0 | 未确认 2');
    expect(screen.getByText('未确认', { selector: '.ant-tag' })).toBeTruthy();
    // The path filter goes to the back end once typing pauses.
    fireEvent.change(screen.getByPlaceholderText('按路径过滤...'), { target: { value: '剧集' } });
    await waitFor(() => expect(screen.queryByText('a.mp4')).toBeNull());
    expect(screen.getByText('b.mp4')).toBeTruthy();
    expect(calls('list_baidu_sync_file_records').at(-1)).toEqual({ executionId: 'r1', offset: 0, limit: 20, path: '剧集' });
  });
});
