// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { showSessionExpiredNotice } from '../../accounts/sessionExpired';
import { MAX_TASK_QUERIES, POLL_INTERVAL_MS, useTaskPolling } from './useTaskPolling';

const message = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() }));
vi.mock('antd', async (original) => {
  const antd = await original<typeof import('antd')>();
  return { ...antd, App: { useApp: () => ({ message }) } };
});
vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../accounts/sessionExpired', async (original) => ({
  ...(await original<typeof import('../../accounts/sessionExpired')>()),
  showSessionExpiredNotice: vi.fn(),
}));

const TEXTS = { success: '重命名成功', failure: '重命名失败', consolePrefix: '[RenameModal] 查询任务状态失败:' };
type Answer = {
  errno?: number; status?: string; progress?: number; task_errno?: number;
  list?: { error_code?: number; from?: string }[];
} | { reject: string };

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

// Starts polling task 7 with the drive answering `answers` in turn (the last one for ever), each after `delayMs`.
function poll(answers: Answer[], delayMs = 0) {
  let asked = 0;
  vi.mocked(invoke).mockImplementation(async () => {
    const answer = answers[Math.min(asked++, answers.length - 1)];
    if (delayMs > 0) await new Promise((done) => setTimeout(done, delayMs));
    if ('reject' in answer) throw answer.reject;
    return { errno: 0, status: 'running', progress: 0, task_errno: 0, ...answer };
  });
  const onSuccess = vi.fn();
  const onGiveUp = vi.fn();
  const hook = renderHook(() => useTaskPolling());
  act(() => hook.result.current.start({ account: { bduss: 'B', stoken: 'S' }, taskid: 7, texts: TEXTS, onSuccess, onGiveUp }));
  return { hook, onSuccess, onGiveUp, queries: () => vi.mocked(invoke).mock.calls.length };
}

const waitPolls = (count: number) => act(async () => { await vi.advanceTimersByTimeAsync(count * POLL_INTERVAL_MS); });

describe('task polling', () => {
  it('asks first 2,000 ms after acceptance, with the account of the dialog, and follows the progress', async () => {
    const { hook, onSuccess, queries } = poll([{ progress: 40 }, { status: 'success', progress: 100 }]);
    await act(async () => { await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1); });
    expect(queries()).toBe(0);
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(vi.mocked(invoke)).toHaveBeenCalledWith('query_task_status', { bduss: 'B', stoken: 'S', taskid: 7 });
    expect(hook.result.current.progress).toBe(40);
    expect(hook.result.current.active).toBe(true);
    await waitPolls(1);
    expect(onSuccess).toHaveBeenCalledOnce();
    expect(message.success).toHaveBeenCalledWith('重命名成功');
    expect(hook.result.current.active).toBe(false);
    await waitPolls(3);
    expect(queries()).toBe(2);
  });

  it.each([
    ['a figure fixed while the task runs', [50, 50, 50], false],
    ['a figure that grows', [10, 10, 60], true],
    ['a figure that stays at 0', [0, 0, 0], false],
  ])('counts %s as a measure only once it changes', async (_, figures, moving) => {
    const { hook } = poll(figures.map((progress) => ({ progress })));
    await waitPolls(figures.length);
    expect(hook.result.current.active).toBe(true);
    expect(hook.result.current.progress).toBe(figures[figures.length - 1]);
    expect(hook.result.current.moving).toBe(moving);
  });

  it('reports a task of several items that partly failed as a partial success, naming each failure', async () => {
    const { hook, onSuccess } = poll([{ status: 'failed', task_errno: -30,
      list: [{ from: '/a/报告.pdf' }, { error_code: -8, from: '/a/说明.txt' }] }]);
    await waitPolls(1);
    expect(hook.result.current.active).toBe(false);
    expect(message.warning).toHaveBeenCalledWith('部分成功: 成功 1，失败 1（说明.txt: 文件已存在）');
    expect(onSuccess).toHaveBeenCalledOnce();
  });

  // A task given up for an errno ends its dialog; a failed one leaves it open for another try.
  it.each<[string, Answer, boolean, () => void]>([
    ['a failed task', { status: 'failed' }, false, () => expect(message.error).toHaveBeenCalledWith('重命名失败')],
    ['an expired session', { errno: -6, status: 'running' }, true,
      () => expect(showSessionExpiredNotice).toHaveBeenCalledOnce()],
    ['another errno', { errno: 12, status: 'running' }, true,
      () => expect(message.error).toHaveBeenCalledWith('重命名失败: 文件保存失败，请稍后重试')],
    ['a failed task with the item\'s reason', { status: 'failed', task_errno: -30, list: [{ error_code: -8, from: '/a/资料' }] },
      false, () => expect(message.error).toHaveBeenCalledWith('重命名失败: 文件已存在')],
    ['a failed task of an unknown code', { status: 'failed', task_errno: -99 }, false,
      () => expect(message.error).toHaveBeenCalledWith('重命名失败: 未知错误 (errno -99)')],
    ['a refused query of an expired session', { reject: 'SESSION_EXPIRED: 登录已过期' }, false,
      () => expect(showSessionExpiredNotice).toHaveBeenCalledOnce()],
    ['a refused query', { reject: '查询任务状态失败: 网络错误' }, false,
      () => expect(console.error).toHaveBeenCalledWith('[RenameModal] 查询任务状态失败:', '查询任务状态失败: 网络错误')],
  ])('stops on %s', async (_, answer, givesUp, check) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { hook, onSuccess, onGiveUp, queries } = poll([{}, answer]);
    await waitPolls(2);
    expect(hook.result.current.active).toBe(false);
    check();
    expect(onSuccess).not.toHaveBeenCalled();
    expect(onGiveUp).toHaveBeenCalledTimes(givesUp ? 1 : 0);
    await waitPolls(5);
    expect(queries()).toBe(2);
  });

  // The wait runs from the start of one query to the next, so slow answers still end it in five minutes.
  it.each([0, 1500])(`gives up with a warning after ${MAX_TASK_QUERIES} queries of a task that never ends (answers after %i ms)`,
    async (delayMs) => {
      const { hook, onGiveUp, queries } = poll([{}], delayMs);
      await waitPolls(MAX_TASK_QUERIES - 1);
      expect(queries()).toBe(MAX_TASK_QUERIES - 1);
      expect(hook.result.current.active).toBe(true);
      await act(async () => { await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS + delayMs); });
      expect(hook.result.current.active).toBe(false);
      expect(message.warning).toHaveBeenCalledWith('任务仍在进行，请稍后刷新查看');
      expect(onGiveUp).toHaveBeenCalledOnce();
      await waitPolls(10);
      expect(queries()).toBe(MAX_TASK_QUERIES);
    });

  it('取消 stops the waiting and says the task goes on in the drive', async () => {
    const { hook, queries } = poll([{}]);
    await waitPolls(2);
    act(() => hook.result.current.stopWaiting());
    expect(message.info).toHaveBeenCalledWith('已停止等待，任务仍在网盘中进行');
    expect(hook.result.current.active).toBe(false);
    await waitPolls(5);
    expect(queries()).toBe(2);
  });

  it('an answer arriving after the component went away changes nothing', async () => {
    const { hook, queries } = poll([{ status: 'success' }]);
    hook.unmount();
    await waitPolls(3);
    expect(queries()).toBe(0);
    expect(message.success).not.toHaveBeenCalled();
  });
});
