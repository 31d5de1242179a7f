// The state of one tab of the auto-sync page: its tasks, the accounts, the open
// dialogs and the live log of the task whose panel is open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App } from 'antd';
import { onWindowEvent, WindowEvent } from '../../bridge';
import { getActiveBaiduAccounts } from '../../db/database';
import type { BaiduAccount } from '../../types/drive';
import { RestoredOverlap } from '../batch/useBatchTask';
import { baiduSyncApi } from './baiduSyncApi';
import { appendLines, fromStored } from './logBuffer';
import { applyOrder } from './reorder';
import type { BaiduSyncTask, SyncLogLine } from './types';
import { errorText } from '../../bridge/errorText';
import { useBridgeEvent } from '../../common/useBridgeEvent';

// A run sends many lines a second, one event each: they are gathered and
// added to the log at most this often, in one change.
export const SYNC_LOG_FLUSH_MS = 100;

export const TASK_CHANGED_EVENT = 'baidu-sync-task-changed';
export const syncLogEvent = (taskId: string) => `baidu-sync-log-${taskId}`;

export { errorText };

export { useBridgeEvent };

export function useBaiduSyncTasks({ syncType, externalAccounts, refreshTrigger }: {
  syncType: string; externalAccounts?: BaiduAccount[]; refreshTrigger?: number;
}) {
  const { message } = App.useApp();
  const [tasks, setTasks] = useState<BaiduSyncTask[]>([]);
  const [ownAccounts, setOwnAccounts] = useState<BaiduAccount[]>([]);
  const [loading, setLoading] = useState(false);
  const [formVisible, setFormVisible] = useState(false);
  const [editingTask, setEditingTask] = useState<BaiduSyncTask | null>(null);
  const [historyVisible, setHistoryVisible] = useState(false);
  const [historyTask, setHistoryTask] = useState<BaiduSyncTask | null>(null);
  const [activeLogTaskId, setActiveLogTaskId] = useState<string | null>(null);
  const [buffers, setBuffers] = useState<Record<string, SyncLogLine[]>>({});
  const overlaps = useRef(new Map<string, RestoredOverlap>());
  const buffersRef = useRef(buffers);
  buffersRef.current = buffers;

  const loadTasks = useCallback(async () => {
    setLoading(true);
    try {
      setTasks(await baiduSyncApi.listBaiduSyncTasks(syncType));
    } catch (error) {
      message.error(`加载任务失败: ${errorText(error)}`);
    } finally {
      setLoading(false);
    }
  }, [syncType, message]);

  const ownListener = refreshTrigger === undefined;
  useEffect(() => { void loadTasks(); }, [loadTasks, refreshTrigger]);
  useBridgeEvent(ownListener ? TASK_CHANGED_EVENT : null, () => { void loadTasks(); });

  // Used alone, the tab keeps its own list of active accounts.
  const standalone = externalAccounts === undefined;
  useEffect(() => {
    if (!standalone) return;
    const load = () => getActiveBaiduAccounts().then(setOwnAccounts).catch((e) => console.error('加载账户失败:', e));
    load();
    return onWindowEvent(WindowEvent.baiduAccountsUpdated, load);
  }, [standalone]);

  // Live lines not yet in the log, by task.
  const pendingLines = useRef(new Map<string, SyncLogLine[]>());
  const flushTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flushLines = useCallback(() => {
    flushTimer.current = null;
    const pending = pendingLines.current;
    if (pending.size === 0) return;
    pendingLines.current = new Map();
    setBuffers((all) => {
      const next = { ...all };
      pending.forEach((lines, taskId) => { next[taskId] = appendLines(all[taskId] ?? [], lines); });
      return next;
    });
  }, []);
  const queueLine = useCallback((taskId: string, line: SyncLogLine) => {
    const pending = pendingLines.current.get(taskId);
    if (pending) pending.push(line);
    else pendingLines.current.set(taskId, [line]);
    flushTimer.current ??= setTimeout(flushLines, SYNC_LOG_FLUSH_MS);
  }, [flushLines]);
  useEffect(() => () => { if (flushTimer.current) clearTimeout(flushTimer.current); }, []);

  // A new content of a task's log replaces the lines still waiting for it too.
  const setBuffer = useCallback((taskId: string, update: (lines: SyncLogLine[]) => SyncLogLine[]) => {
    pendingLines.current.delete(taskId);
    setBuffers((all) => ({ ...all, [taskId]: update(all[taskId] ?? []) }));
  }, []);

  // The stored log of the task's latest run; its events sent while nobody
  // listened come again to the new listener and are dropped as repeats.
  const restoreStored = useCallback(async (taskId: string) => {
    try {
      const stored = fromStored(await baiduSyncApi.getBaiduSyncTaskLogs(taskId, null));
      const overlap = new RestoredOverlap();
      overlap.reset(stored);
      overlaps.current.set(taskId, overlap);
      setBuffer(taskId, () => stored);
      return true;
    } catch {
      return false;
    }
  }, [setBuffer]);

  // A new run starts with its own lines only. The list may learn of the run
  // after its first lines arrived (a short run, after it ended), so the panel
  // is filled from the stored log when the run is seen to start and to end.
  const runningTaskId = tasks.find((task) => task.status === 'running')?.id ?? null;
  const lastRunning = useRef<string | null>(null);
  useEffect(() => {
    const ended = lastRunning.current;
    lastRunning.current = runningTaskId;
    if (runningTaskId) {
      overlaps.current.delete(runningTaskId);
      setBuffer(runningTaskId, () => []);
      void restoreStored(runningTaskId);
    }
    if (ended && ended !== runningTaskId) void restoreStored(ended);
  }, [runningTaskId, setBuffer, restoreStored]);

  useBridgeEvent<SyncLogLine>(activeLogTaskId ? syncLogEvent(activeLogTaskId) : null, (line) => {
    if (!activeLogTaskId || overlaps.current.get(activeLogTaskId)?.repeats(line)) return;
    queueLine(activeLogTaskId, line);
  });

  const handleToggleTaskLog = useCallback(async (taskId: string) => {
    if (taskId === activeLogTaskId) {
      setActiveLogTaskId(null);
      return;
    }
    // Without stored lines the panel opens empty.
    if (!buffersRef.current[taskId]?.length) await restoreStored(taskId);
    setActiveLogTaskId(taskId);
  }, [activeLogTaskId, restoreStored]);

  const handleClearLogs = useCallback(async () => {
    if (!activeLogTaskId) return;
    try {
      await baiduSyncApi.clearBaiduSyncTaskLogs(activeLogTaskId);
    } catch {
      // the panel is emptied all the same
    }
    overlaps.current.delete(activeLogTaskId);
    setBuffer(activeLogTaskId, () => []);
  }, [activeLogTaskId, setBuffer]);

  const handleDuplicate = useCallback(async (taskId: string) => {
    try {
      await baiduSyncApi.duplicateBaiduSyncTask(taskId);
      message.success('任务已复制');
      void loadTasks();
    } catch (error) {
      message.error(`复制失败: ${errorText(error)}`);
    }
  }, [loadTasks, message]);

  const handleReorder = useCallback(async (ids: string[]) => {
    setTasks((current) => applyOrder(current, ids));
    try {
      await baiduSyncApi.updateBaiduSyncTaskOrder(ids);
    } catch (error) {
      message.error(`排序失败: ${errorText(error)}`);
      void loadTasks();
    }
  }, [loadTasks, message]);

  const handleCreate = useCallback(() => { setEditingTask(null); setFormVisible(true); }, []);
  const handleEdit = useCallback((task: BaiduSyncTask) => { setEditingTask(task); setFormVisible(true); }, []);
  const handleCloseForm = useCallback(() => { setFormVisible(false); setEditingTask(null); }, []);
  const handleSaved = useCallback(() => {
    setFormVisible(false);
    setEditingTask(null);
    void loadTasks();
  }, [loadTasks]);
  const handleViewLogs = useCallback((task: BaiduSyncTask) => { setHistoryTask(task); setHistoryVisible(true); }, []);
  const handleCloseHistory = useCallback(() => { setHistoryVisible(false); setHistoryTask(null); }, []);
  const handleCloseLogViewer = useCallback(() => setActiveLogTaskId(null), []);

  return {
    tasks, accounts: externalAccounts ?? ownAccounts, loading, formVisible, editingTask, historyVisible, historyTask,
    activeLogTaskId, activeLogs: activeLogTaskId ? buffers[activeLogTaskId] ?? [] : [],
    isRunning: activeLogTaskId !== null && activeLogTaskId === runningTaskId,
    loadTasks, handleCreate, handleEdit, handleViewLogs, handleSaved, handleDuplicate, handleReorder,
    handleToggleTaskLog, handleCloseForm, handleCloseHistory, handleClearLogs, handleCloseLogViewer,
  };
}

export type SyncTasksState = ReturnType<typeof useBaiduSyncTasks>;
