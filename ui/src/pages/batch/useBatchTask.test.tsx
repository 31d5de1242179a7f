// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeEvent } from '../../bridge/events';

// The bridge stand-in: commands answer from a table, events are fired by the test.
const handlers = new Map<string, Set<(event: BridgeEvent) => void>>();
const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
const calls: [string, Record<string, unknown>][] = [];
// While set, subscriptions wait for it, as they would for a slow bridge.
let listenGate: Promise<void> | null = null;

vi.mock('../../bridge/invoke', () => ({
  invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    calls.push([command, args]);
    const answer = answers.get(command);
    if (!answer) throw `no command ${command}`;
    return answer(args);
  }),
}));
vi.mock('../../bridge/events', () => ({
  listen: vi.fn(async (name: string, handler: (event: BridgeEvent) => void) => {
    if (listenGate) await listenGate;
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name)!.add(handler);
    return () => handlers.get(name)?.delete(handler);
  }),
}));

const { useBatchTask, useBatchTaskWithProgress, useSubscriptions } = await import('./useBatchTask');
const { BatchTaskStore, LOG_FLUSH_MS } = await import('./batchTaskStore');
const { BatchTaskStoreContext } = await import('../../providers/BatchTaskProvider');
const { finishedNotice } = await import('./finishedNotice');

// A log line or a progress figure reaches the view with the next batch: the helper waits for it.
async function fire(name: string, payload: unknown) {
  await act(async () => {
    handlers.get(name)?.forEach((h) => h({ event: name, payload }));
    if (/^(task-log|task-progress|batch-progress)-/.test(name)) {
      await new Promise((settled) => setTimeout(settled, LOG_FLUSH_MS + 20));
    }
  });
}
const listening = (name: string) => (handlers.get(name)?.size ?? 0) > 0;
const line = (message: string, level = 'info') => ({ task_id: 't1', timestamp: 1, level, message });

async function mounted(operationType = 'copy') {
  const hook = renderHook(() => useBatchTaskWithProgress(operationType));
  await act(async () => {});
  return hook;
}

beforeEach(() => {
  listenGate = null;
  handlers.clear();
  answers.clear();
  calls.length = 0;
  answers.set('get_latest_batch_task_id', () => null);
});
afterEach(() => { cleanup(); vi.useRealTimers(); });

describe('useBatchTaskWithProgress', () => {
  it('applies a task\'s events in order and ends on its final status', async () => {
    const { result } = await mounted();
    await act(async () => result.current.startTask('t1'));
    expect(result.current.isRunning).toBe(true);
    for (const name of ['task-log-t1', 'task-progress-t1', 'task-status-t1', 'batch-conflict-t1', 'batch-progress-t1'])
      expect(listening(name), name).toBe(true);

    await fire('task-log-t1', line('开始'));
    await fire('batch-progress-t1', { task_id: 't1', total: 4, processed: 2 });
    await fire('task-log-t1', line('失败', 'error'));
    await fire('task-status-t1', { task_id: 't1', status: 'running' });
    expect(result.current.isRunning).toBe(true);
    expect(result.current.logs.map((l) => l.message)).toEqual(['开始', '失败']);
    expect(result.current.progress).toMatchObject({ total: 4, processed: 2 });

    await fire('task-status-t1', { task_id: 't1', status: 'cancelled' });
    expect(result.current.isRunning).toBe(false);
  });

  it.each(['success', 'failed', 'cancelled'])('status %s ends the running state', async (status) => {
    const { result } = await mounted();
    await act(async () => result.current.startTask('t1'));
    await fire('task-status-t1', { task_id: 't1', status });
    expect(result.current.isRunning).toBe(false);
  });

  it('stops through stop_batch_task and leaves the running state to the status event', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    answers.set('stop_batch_task', () => { throw '任务不存在或已完成: t1'; });
    const { result } = await mounted();
    await act(async () => result.current.startTask('t1'));
    await act(async () => result.current.stopTask());
    expect(calls.at(-1)).toEqual(['stop_batch_task', { taskId: 't1' }]);
    expect(errors).toHaveBeenCalledWith('停止任务失败:', '任务不存在或已完成: t1');
    expect(result.current.isRunning).toBe(true);
    errors.mockRestore();
  });

  it('drops the old id\'s subscriptions when a new task starts and all of them on unmount', async () => {
    const { result, unmount } = await mounted();
    await act(async () => result.current.startTask('t1'));
    await act(async () => result.current.startTask('t2'));
    expect(listening('task-log-t1')).toBe(false);
    expect(listening('batch-progress-t1')).toBe(false);
    await fire('task-log-t1', line('old'));
    expect(result.current.logs).toEqual([]);
    unmount();
    expect([...handlers.values()].every((set) => set.size === 0)).toBe(true);
  });

  it('undoes a subscription that was still pending when its id was replaced', async () => {
    let open: () => void = () => {};
    listenGate = new Promise((resolve) => { open = resolve; });
    const { result } = await mounted();
    await act(async () => result.current.startTask('t1'));
    await act(async () => result.current.startTask('t2'));
    listenGate = null;
    await act(async () => open());
    expect(listening('task-log-t1')).toBe(false);
    expect(listening('batch-progress-t1')).toBe(false);
    expect(listening('task-log-t2')).toBe(true);
    await fire('task-status-t1', { task_id: 't1', status: 'success' });
    expect(result.current.isRunning).toBe(true);
  });

  it('restores the newest task of its type as not running, with its stored lines', async () => {
    answers.set('get_latest_batch_task_id', () => 'old');
    answers.set('get_batch_task_logs', () => [line('旧日志')]);
    const { result } = await mounted('move');
    expect(calls.slice(0, 2)).toEqual([
      ['get_latest_batch_task_id', { operationType: 'move' }],
      ['get_batch_task_logs', { taskId: 'old', limit: undefined }],
    ]);
    expect(result.current.taskId).toBe('old');
    expect(result.current.isRunning).toBe(false);
    expect(result.current.logs.map((l) => l.message)).toEqual(['旧日志']);
    expect(listening('task-log-old')).toBe(true);
  });

  it('does not show again the restored lines that the event stream hands over once more', async () => {
    const stored = [line('开始'), line('进度: 1/2'), line('完成', 'success')];
    answers.set('get_latest_batch_task_id', () => 'old');
    answers.set('get_batch_task_logs', () => stored);
    const { result } = await mounted();
    const again = (l: ReturnType<typeof line>) => fire('task-log-old', { ...l, task_id: 'old' });
    await again(stored[1]);
    await again(stored[2]);
    await fire('task-log-old', line('新的一行'));
    // After the first new line, a line like a stored one is a line of its own.
    await again(stored[0]);
    expect(result.current.logs.map((l) => l.message)).toEqual(['开始', '进度: 1/2', '完成', '新的一行', '开始']);

    await act(async () => result.current.startTask('t2'));
    await fire('task-log-t2', line('开始'));
    expect(result.current.logs.map((l) => l.message)).toEqual(['开始']);
  });

  it('drops a restore answer that arrives after the page was left', async () => {
    let answer: (id: string) => void = () => {};
    answers.set('get_latest_batch_task_id', () => new Promise((resolve) => { answer = resolve; }));
    answers.set('get_batch_task_logs', () => [line('x')]);
    const { unmount } = renderHook(() => useBatchTaskWithProgress('copy'));
    unmount();
    await act(async () => answer('late'));
    expect(calls.map(([c]) => c)).toEqual(['get_latest_batch_task_id']);
  });

  it('clears the lines at once and then the stored ones, ignoring a failure', async () => {
    const { result } = await mounted();
    await act(async () => result.current.startTask('t1'));
    await fire('task-log-t1', line('a'));
    answers.set('clear_batch_task_logs', () => { throw 'db'; });
    await act(async () => result.current.clearLogs());
    expect(result.current.logs).toEqual([]);
    expect(calls.at(-1)).toEqual(['clear_batch_task_logs', { taskId: 't1' }]);
  });

  it('counts elapsed seconds only while running and keeps the last value', async () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useBatchTaskWithProgress('copy'));
    await act(async () => result.current.startTask('t1'));
    await act(async () => { vi.advanceTimersByTime(3000); });
    expect(result.current.elapsed).toBe(3);
    await fire('task-status-t1', { task_id: 't1', status: 'success' });
    await act(async () => { vi.advanceTimersByTime(5000); });
    expect(result.current.elapsed).toBe(3);
  });
});

it('keeps a task started before the restore answered', async () => {
  let answer: (id: string) => void = () => {};
  handlers.clear();
  answers.set('get_latest_batch_task_id', () => new Promise((resolve) => { answer = resolve; }));
  answers.set('get_batch_task_logs', () => [line('旧')]);
  const { result } = renderHook(() => useBatchTaskWithProgress('copy'));
  await act(async () => result.current.startTask('new'));
  await act(async () => answer('old'));
  expect(result.current.taskId).toBe('new');
  expect(result.current.isRunning).toBe(true);
  expect(result.current.logs).toEqual([]);
});

describe('inside the shell\'s task store', () => {

  it('hands a burst of lines to the view in one change, and the last ones before the run shows as ended', async () => {
    const store = new BatchTaskStore();
    store.hold();
    const slot = store.slot('rename');
    let changes = 0;
    slot.onChange(() => { changes++; });
    slot.start('t1');
    await act(async () => {});
    changes = 0;
    const lines = Array.from({ length: 2000 }, (_, i) => line(`第${i}行`));
    await act(async () => lines.forEach((l) => handlers.get('task-log-t1')?.forEach((h) => h({ event: 'task-log-t1', payload: l }))));
    expect(slot.view.logs).toHaveLength(0);
    await act(async () => { await new Promise((settled) => setTimeout(settled, LOG_FLUSH_MS + 20)); });
    expect(changes).toBe(1);
    expect(slot.view.logs).toHaveLength(2000);

    handlers.get('task-log-t1')?.forEach((h) => h({ event: 'task-log-t1', payload: line('完成') }));
    handlers.get('task-status-t1')?.forEach((h) => h({ event: 'task-status-t1', payload: { task_id: 't1', status: 'success' } }));
    expect(slot.view.isRunning).toBe(false);
    expect(slot.view.logs.at(-1)?.message).toBe('完成');
  });

  it('hands a burst of progress figures to the view in one change, the latest, and the last before the run shows as ended', async () => {
    const store = new BatchTaskStore();
    store.hold();
    const slot = store.slot('rename');
    let changes = 0;
    slot.onChange(() => { changes++; });
    slot.start('t1');
    await act(async () => {});
    changes = 0;
    const emit = (name: string, payload: unknown) => handlers.get(name)?.forEach((h) => h({ event: name, payload }));
    await act(async () => {
      for (let processed = 1; processed <= 500; processed++) {
        emit('batch-progress-t1', { task_id: 't1', total: 501, processed });
        emit('task-progress-t1', { processed });
      }
    });
    expect(slot.view.progress).toBeNull();
    await act(async () => { await new Promise((settled) => setTimeout(settled, LOG_FLUSH_MS + 20)); });
    expect(changes).toBe(1);
    expect(slot.view.progress).toMatchObject({ total: 501, processed: 500 });
    expect(slot.view.taskProgress).toEqual({ processed: 500 });

    emit('batch-progress-t1', { task_id: 't1', total: 501, processed: 501 });
    emit('task-status-t1', { task_id: 't1', status: 'success' });
    expect(slot.view.isRunning).toBe(false);
    expect(slot.view.progress).toMatchObject({ processed: 501 });
  });

  function heldStore(onFinished = vi.fn()) {
    const store = new BatchTaskStore(onFinished);
    store.hold();
    const wrapper = ({ children }: { children: React.ReactNode }) =>
      <BatchTaskStoreContext.Provider value={store}>{children}</BatchTaskStoreContext.Provider>;
    const mount = async (onResult?: (payload: unknown, event: string) => void) => {
      const hook = renderHook(() => useBatchTask('copy', onResult), { wrapper });
      await act(async () => {});
      return hook;
    };
    return { store, mount, onFinished };
  }

  it('keeps following a task while no tab shows it, and a tab shows it again as it stands', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    const { mount, onFinished } = heldStore();
    const first = await mount();
    await act(async () => first.result.current.startTask('t1'));
    await fire('task-log-t1', line('开始'));
    first.unmount();

    expect(listening('task-status-t1')).toBe(true);
    await fire('task-log-t1', line('离开时的一行'));
    await fire('batch-progress-t1', { task_id: 't1', total: 4, processed: 1, success: 1, errors: 0, skipped: 0 });
    vi.advanceTimersByTime(7000);

    const again = await mount();
    expect(again.result.current.taskId).toBe('t1');
    expect(again.result.current.isRunning).toBe(true);
    expect(again.result.current.logs.map((l) => l.message)).toEqual(['开始', '离开时的一行']);
    expect(again.result.current.progress).toMatchObject({ processed: 1 });
    expect(again.result.current.elapsed).toBe(7);
    // Nothing is restored over the task that runs.
    expect(calls.filter(([c]) => c === 'get_latest_batch_task_id')).toHaveLength(1);

    expect(again.result.current.startTask.isBusy()).toBe(true);
    expect(again.result.current.startTask.beginStart()).toBe(false);
    await fire('task-status-t1', { task_id: 't1', status: 'success' });
    expect(again.result.current.isRunning).toBe(false);
    expect(onFinished).toHaveBeenCalledWith('copy', 'success', expect.objectContaining({ processed: 1 }), undefined);
    expect(again.result.current.startTask.beginStart()).toBe(true);
  });

  it('hands a tab that mounts again every result of its task, then the new ones once', async () => {
    const { mount } = heldStore();
    const seen: unknown[] = [];
    const first = await mount((payload) => seen.push(payload));
    await act(async () => first.result.current.startTask('t1'));
    await fire('task-result-t1', 'r1');
    first.unmount();
    await fire('task-result-t1', 'r2');
    expect(seen).toEqual(['r1']);

    const rebuilt: unknown[] = [];
    await mount((payload, event) => rebuilt.push(`${event}:${payload}`));
    await fire('task-result-t1', 'r3');
    expect(rebuilt).toEqual(['task-result:r1', 'task-result:r2', 'task-result:r3']);
  });

  it('announces only the end of a task it saw running', async () => {
    answers.set('get_latest_batch_task_id', () => 'old');
    answers.set('get_batch_task_logs', () => [line('旧日志')]);
    answers.set('list_batch_tasks', () => []);
    const { mount, onFinished } = heldStore();
    const hook = await mount();
    expect(hook.result.current.isRunning).toBe(false);
    await fire('task-status-old', { task_id: 'old', status: 'success' });
    expect(onFinished).not.toHaveBeenCalled();
  });

  it('follows a restored task that is still running as running, with its time from the history row', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(100_000_000);
    answers.set('get_latest_batch_task_id', () => 'live');
    answers.set('get_batch_task_logs', () => []);
    answers.set('list_batch_tasks', () => ['other', 'live']);
    answers.set('get_batch_history_detail', () => ({ task_id: 'live', created_at: 100_000 - 65 }));
    const { mount, onFinished } = heldStore();
    const hook = await mount();
    expect(hook.result.current.taskId).toBe('live');
    expect(hook.result.current.isRunning).toBe(true);
    expect(hook.result.current.elapsed).toBe(65);
    expect(hook.result.current.startTask.isBusy()).toBe(true);
    await fire('task-status-live', { task_id: 'live', status: 'cancelled', error: '已停止等待，任务仍在网盘中进行' });
    expect(hook.result.current.isRunning).toBe(false);
    expect(onFinished).toHaveBeenCalledWith('copy', 'cancelled', null, '已停止等待，任务仍在网盘中进行');
  });
});

it('gives a component its own subscriptions for as long as it is mounted', async () => {
  const seen: unknown[] = [];
  const hook = renderHook(({ id }) => useSubscriptions(id, (taskId) => [[`batch-share-result-${taskId}`,
    (event) => seen.push(event.payload)]]), { initialProps: { id: 't1' as string | null } });
  await act(async () => {});
  await fire('batch-share-result-t1', 'a');
  hook.rerender({ id: null });
  await fire('batch-share-result-t1', 'b');
  expect(seen).toEqual(['a']);
  hook.unmount();
});

describe('finishedNotice', () => {
  const counts = (errors: number) => ({ success: 3, errors, skipped: 1 }) as never;
  it.each([
    ['success', counts(0), 'success', '复制任务完成', '成功 3，失败 0，跳过 1'],
    ['success', counts(2), 'warning', '复制任务完成，部分失败', '成功 3，失败 2，跳过 1'],
    ['failed', counts(0), 'error', '复制任务失败', '成功 3，失败 0，跳过 1'],
    ['cancelled', null, 'info', '复制任务已取消', undefined],
    ['failed', { success: 3, errors: 0, skipped: 1, unconfirmed: 2 } as never, 'warning', '复制任务结束，有未确认项',
      '成功 3，失败 0，跳过 1，未确认 2'],
    ['failed', { success: 3, errors: 1, skipped: 1, unconfirmed: 2 } as never, 'error', '复制任务失败',
      '成功 3，失败 1，跳过 1，未确认 2'],
  ])('%s with %j is a %s notice', (status, progress, type, title, description) => {
    expect(finishedNotice('copy', status, progress)).toEqual({ type, title, description });
  });
  it('says a stop left the drive task running when the run says so', () => {
    expect(finishedNotice('move', 'cancelled', counts(0), '已停止等待，任务仍在网盘中进行')).toEqual({
      type: 'warning',
      title: '移动：已停止等待，任务仍在网盘中进行',
      description: '成功 3，失败 0，跳过 1',
    });
    expect(finishedNotice('move', 'cancelled', counts(0), '任务已取消').title).toBe('移动任务已取消');
  });
});
