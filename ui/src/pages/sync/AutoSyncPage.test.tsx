// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { stubMatchMedia } from '../../testing/antdJsdom';
import AutoSyncPage from './AutoSyncPage';
import { ACCOUNT, EventBus, makeTask } from './syncTestKit';
import type { BaiduSyncTask } from './types';
import { describeSchedule } from './schedule';

const bus = vi.hoisted(() => ({ current: null as null | { listen: (...args: never[]) => unknown } }));
vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', async (original) => ({
  ...(await original<object>()),
  listen: (...args: never[]) => bus.current!.listen(...args),
}));
vi.mock('../../db/database', () => ({ getBaiduAccounts: vi.fn(async () => [ACCOUNT]), getActiveBaiduAccounts: vi.fn(async () => [ACCOUNT]) }));
vi.mock('./SyncDashboard', () => ({ default: () => <div>dashboard</div> }));
// Each drawing of the task table describes every drawn task's schedule: the count tells how often it was drawn.
vi.mock('./schedule', async (original) => {
  const actual = await original<typeof import('./schedule')>();
  return { ...actual, describeSchedule: vi.fn(actual.describeSchedule) };
});

// Answers and toasts come late on a busy machine.
configure({ asyncUtilTimeout: 10_000 });
beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const calls = (command: string) => vi.mocked(invoke).mock.calls.filter(([name]) => name === command).map(([, args]) => args);

function answer(tasks: () => BaiduSyncTask[], extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    if (command === 'list_baidu_sync_tasks') return tasks();
    if (extra[command]) return extra[command](args);
    return null;
  });
}

async function renderPage() {
  const events = new EventBus();
  bus.current = events;
  render(<App><AutoSyncPage activeProviderTab="baidu" /></App>);
  await act(async () => {});
  return events;
}

// Queries by role are slow over a table this size; labels and texts find the same controls.
const rowOf = (name: string) => screen.getByText(name).closest('.ant-table-row') as HTMLElement;
const button = (text: string, scope: HTMLElement = document.body) =>
  within(scope).getByText(text).closest('button') as HTMLElement;

async function openMenu(name: string, item: string) {
  await act(async () => { fireEvent.click(within(rowOf(name)).getByLabelText('更多')); });
  await act(async () => { fireEvent.click((await screen.findByText(item, { selector: '.ant-dropdown-menu-title-content' }))); });
}

describe('AutoSyncPage', { timeout: 120_000 }, () => {
  it('lists the tab\'s tasks with their account, folders, schedule and countdown, and reloads on a task change', async () => {
    const now = Math.floor(Date.now() / 1000);
    let tasks = [
      makeTask('a', { name: '任务甲', enabled: true, next_run_at: now + 170, source_selected_dirs: '["/x/%41%42","/y/剧集"]',
        target_path: '/同步/100%25' }),
      makeTask('b', { name: '坏的', schedule_type: 'cron', cron_expression: '0 0 9 * * 2', source_selected_dirs: 'x',
        last_execution_status: 'failed', last_error_message: '同步执行器尚未安装', last_run_at: now }),
    ];
    answer(() => tasks);
    const events = await renderPage();
    expect(calls('list_baidu_sync_tasks')).toEqual([{ syncType: 'share' }]);
    const first = within(rowOf('任务甲'));
    expect(first.getByText('alice')).toBeTruthy();
    // Names as stored, never percent-decoded.
    expect(first.getByText('%41%42')).toBeTruthy();
    expect(first.getByText('100%25')).toBeTruthy();
    expect(first.getByText('2分钟后')).toBeTruthy();
    expect(first.getByText('每1小时')).toBeTruthy();
    expect(first.getByText('空闲')).toBeTruthy();
    const second = within(rowOf('坏的'));
    expect(second.getByText('0 0 9 * * 2')).toBeTruthy();
    expect(second.getAllByText('-').length).toBeGreaterThan(0);

    await act(async () => { fireEvent.click(second.getByLabelText('错误详情')); });
    expect(screen.getByText('错误详情 - 坏的')).toBeTruthy();
    expect(screen.getByText('同步执行器尚未安装')).toBeTruthy();

    tasks = [...tasks, makeTask('c', { name: '新任务' })];
    await act(async () => { events.emit('baidu-sync-task-changed', null); });
    expect(screen.getByText('新任务')).toBeTruthy();
  });

  it('starts a disabled task, stops an enabled one, and reloads after each', async () => {
    answer(() => [makeTask('a', { name: '停着' }), makeTask('b', { name: '开着', enabled: true })],
      { run_baidu_sync_task_now: () => { throw '任务正在运行中'; } });
    await renderPage();
    await act(async () => { fireEvent.click(within(rowOf('停着')).getByLabelText('启动调度')); });
    expect(calls('run_baidu_sync_task_now')).toEqual([{ id: 'a' }]);
    expect(await screen.findByText('启动失败: 任务正在运行中')).toBeTruthy();
    await act(async () => { fireEvent.click(within(rowOf('开着')).getByLabelText('暂停调度')); });
    expect(calls('stop_baidu_sync_task')).toEqual([{ id: 'b' }]);
    expect(await screen.findByText('任务已停止')).toBeTruthy();
    expect(calls('list_baidu_sync_tasks')).toHaveLength(3);
  });

  it('starts the selected disabled tasks in bulk, enabling each before running it', async () => {
    const tasks = [...Array.from({ length: 4 }, (_, i) => makeTask(`d${i}`, { name: `停${i}` })),
      makeTask('on', { name: '已开', enabled: true })];
    answer(() => tasks, { run_baidu_sync_task_now: ({ id }) => { if (id === 'd3') throw '坏'; return id; } });
    await renderPage();
    await act(async () => { fireEvent.click(document.querySelector('.ant-table-thead input[type=checkbox]')!); });
    expect(screen.getByText('已选 5 项')).toBeTruthy();
    await act(async () => { fireEvent.click(button('全部启动')); });
    expect(await screen.findByText('批量启动完成: 成功 3, 失败 1')).toBeTruthy();
    const order = vi.mocked(invoke).mock.calls.filter(([n]) => n === 'enable_baidu_sync_task' || n === 'run_baidu_sync_task_now')
      .filter(([, args]) => (args as { id: string }).id === 'd0').map(([n]) => n);
    expect(order).toEqual(['enable_baidu_sync_task', 'run_baidu_sync_task_now']);
    expect(calls('enable_baidu_sync_task').map((a) => (a as { id: string }).id)).not.toContain('on');
    expect(screen.queryByText(/已选/)).toBeNull();
  });

  it('deletes a task after its confirmation, and duplicates one', async () => {
    answer(() => [makeTask('a', { name: '任务甲' })], { duplicate_baidu_sync_task: () => 'copy' });
    await renderPage();
    await openMenu('任务甲', '删除');
    await act(async () => { fireEvent.click(await screen.findByText(/^确\s?定$/, { selector: '.ant-modal-confirm button span' })); });
    expect(calls('delete_baidu_sync_task')).toEqual([{ id: 'a' }]);
    expect(await screen.findByText('任务已删除')).toBeTruthy();
    await openMenu('任务甲', '复制任务');
    expect(calls('duplicate_baidu_sync_task')).toEqual([{ id: 'a' }]);
    expect(await screen.findByText('任务已复制')).toBeTruthy();
  });

  it('opens the log panel with the stored lines and adds live ones without repeating them', async () => {
    const line = (n: number) => ({ task_id: 'a', timestamp: 1_700_000_000 + n, level: n === 3 ? 'error' : 'info', message: `第${n}行` });
    answer(() => [makeTask('a', { name: '任务甲' })], { get_baidu_sync_task_logs: () => [line(1), line(2)] });
    const events = await renderPage();
    await openMenu('任务甲', '执行日志');
    expect(calls('get_baidu_sync_task_logs')).toEqual([{ taskId: 'a', limit: null }]);
    expect(screen.getByText('(2 条)')).toBeTruthy();
    // The stream hands the new listener the lines it kept; the stored ones among them are not shown twice.
    // Lines that arrive together are added together, a moment later, and only
    // the log is drawn again for them: the task table stays as it was.
    const tableDrawings = vi.mocked(describeSchedule).mock.calls.length;
    await act(async () => { [2, 3].forEach((n) => events.emit('baidu-sync-log-a', line(n))); });
    expect(await screen.findByText('(3 条)')).toBeTruthy();
    expect(vi.mocked(describeSchedule).mock.calls.length).toBe(tableDrawings);
    expect(screen.getByText(/\[错误\] 第3行/)).toBeTruthy();
    expect(events.listening('baidu-sync-log-b')).toBe(false);

    // The search runs once typing pauses.
    fireEvent.change(screen.getByPlaceholderText('搜索日志...'), { target: { value: '第2' } });
    expect(await screen.findByText('匹配 1 / 3 条')).toBeTruthy();

    await openMenu('任务甲', '关闭日志');
    expect(screen.queryByText('执行日志')).toBeNull();
    expect(events.listening('baidu-sync-log-a')).toBe(false);
    await openMenu('任务甲', '执行日志');
    expect(calls('get_baidu_sync_task_logs')).toHaveLength(1);
    expect(screen.getByText('(3 条)')).toBeTruthy();
  });

  it('shows only the notice on the other provider tab', async () => {
    bus.current = new EventBus();
    render(<App><AutoSyncPage activeProviderTab="quark" /></App>);
    expect(screen.getByText('夸克网盘自动同步即将上线')).toBeTruthy();
  });
});
