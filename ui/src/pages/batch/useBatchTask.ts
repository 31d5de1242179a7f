// The task state of one tab: the task it shows, its lines, its running flag and
// elapsed time, kept in step with the task's events.
import { useCallback, useEffect, useRef, useState } from 'react';
import { listen, type BridgeEvent, type UnlistenFn } from '../../bridge/events';
import { batchApi } from './batchApi';
import type { BatchProgress, FileConflict, TaskLog, TaskStatusEvent } from './types';

const FINAL_STATUSES = new Set(['success', 'failed', 'cancelled']);

export type Subscription = [name: string, handler: (event: BridgeEvent) => void];

// Subscribes every pair for as long as the id stays; a removal that overtakes a
// pending subscription still undoes it.
export function useSubscriptions(taskId: string | null, build: (id: string) => Subscription[]) {
  const buildRef = useRef(build);
  buildRef.current = build;
  useEffect(() => {
    if (!taskId) return;
    let removed = false;
    const unlisteners: UnlistenFn[] = [];
    for (const [name, handler] of buildRef.current(taskId)) {
      void listen(name, handler).then((unlisten) => {
        if (removed) unlisten();
        else unlisteners.push(unlisten);
      });
    }
    return () => {
      removed = true;
      unlisteners.forEach((unlisten) => unlisten());
    };
  }, [taskId]);
}

const lineKey = (line: TaskLog) => `${line.timestamp}\u0000${line.level}\u0000${line.message}`;

// The restored lines that the first live lines may repeat: the event stream
// hands a new listener the lines it kept while nobody listened, and those are
// stored lines too. Only a leading run of repeats is dropped; the first new
// line ends the overlap.
export class RestoredOverlap {
  private left = new Map<string, number>();

  reset(lines: TaskLog[] = []) {
    this.left = new Map();
    for (const line of lines) this.left.set(lineKey(line), (this.left.get(lineKey(line)) ?? 0) + 1);
  }

  // True when `line` is one of the restored lines and is not to be shown again.
  repeats(line: TaskLog): boolean {
    if (this.left.size === 0) return false;
    const key = lineKey(line);
    const count = this.left.get(key) ?? 0;
    if (count === 0) {
      this.left.clear();
      return false;
    }
    if (count === 1) this.left.delete(key);
    else this.left.set(key, count - 1);
    return true;
  }
}

export function useBatchTask(operationType: string, onResult?: (payload: unknown) => void) {
  const [taskId, setTaskId] = useState<string | null>(null);
  const [isRunning, setIsRunning] = useState(false);
  const [logs, setLogs] = useState<TaskLog[]>([]);
  const [elapsed, setElapsed] = useState(0);
  const [taskProgress, setTaskProgress] = useState<unknown>(null);
  const hasResultHandler = onResult !== undefined;
  const resultRef = useRef(onResult);
  resultRef.current = onResult;
  // A restore answer that comes back after the user started a task must not replace it.
  const startedRef = useRef(false);
  const overlap = useRef(new RestoredOverlap());

  useSubscriptions(taskId, (id) => {
    const subscriptions: Subscription[] = [
      [`task-log-${id}`, (event) => {
        const line = event.payload as TaskLog;
        if (!overlap.current.repeats(line)) setLogs((lines) => [...lines, line]);
      }],
      [`task-progress-${id}`, (event) => setTaskProgress(event.payload)],
      [`task-status-${id}`, (event) => {
        if (FINAL_STATUSES.has((event.payload as TaskStatusEvent).status)) setIsRunning(false);
      }],
    ];
    if (hasResultHandler) subscriptions.push([`task-result-${id}`, (event) => resultRef.current?.(event.payload)]);
    return subscriptions;
  });

  // The newest task of this operation comes back when the page opens, shown as not running.
  useEffect(() => {
    let left = false;
    void (async () => {
      try {
        const id = await batchApi.getLatestBatchTaskId(operationType);
        if (left || startedRef.current || !id) return;
        const lines = await batchApi.getBatchTaskLogs(id);
        if (left || startedRef.current || !lines || lines.length === 0) return;
        overlap.current.reset(lines);
        setLogs(lines);
        setTaskId(id);
      } catch {
        // nothing to restore
      }
    })();
    return () => { left = true; };
  }, [operationType]);

  useEffect(() => {
    if (!isRunning) return;
    const timer = setInterval(() => setElapsed((s) => s + 1), 1000);
    return () => clearInterval(timer);
  }, [isRunning]);

  const startTask = useCallback((id: string) => {
    startedRef.current = true;
    overlap.current.reset();
    setTaskId(id);
    setIsRunning(true);
    setLogs([]);
    setTaskProgress(null);
    setElapsed(0);
  }, []);

  const stopTask = useCallback(async () => {
    if (!taskId) return;
    try {
      await batchApi.stopBatchTask(taskId);
    } catch (error) {
      console.error('停止任务失败:', error);
    }
  }, [taskId]);

  const clearLogs = useCallback(async () => {
    setLogs([]);
    if (!taskId) return;
    try {
      await batchApi.clearBatchTaskLogs(taskId);
    } catch {
      // the view is already empty
    }
  }, [taskId]);

  return { taskId, isRunning, logs, elapsed, taskProgress, startTask, stopTask, clearLogs };
}

export function useBatchTaskWithProgress(operationType: string, onResult?: (payload: unknown) => void) {
  const base = useBatchTask(operationType, onResult);
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  const [conflicts, setConflicts] = useState<FileConflict[]>([]);
  const [conflictVisible, setConflictVisible] = useState(false);

  useSubscriptions(base.taskId, (id) => [
    [`batch-conflict-${id}`, (event) => {
      setConflicts(event.payload as FileConflict[]);
      setConflictVisible(true);
    }],
    [`batch-progress-${id}`, (event) => setProgress(event.payload as BatchProgress)],
  ]);

  const baseStart = base.startTask;
  const startTask = useCallback((id: string) => {
    baseStart(id);
    setProgress(null);
    setConflicts([]);
    setConflictVisible(false);
  }, [baseStart]);

  const { taskId } = base;
  const resolveConflicts = useCallback(async (list: FileConflict[]) => {
    if (!taskId) return;
    setConflictVisible(false);
    try {
      await batchApi.resolveBatchConflicts(taskId, { conflicts: list });
    } catch (error) {
      console.error('发送冲突解决失败:', error);
    }
  }, [taskId]);

  return {
    taskId: base.taskId, isRunning: base.isRunning, logs: base.logs, progress, elapsed: base.elapsed,
    conflicts, conflictVisible, startTask, stopTask: base.stopTask, clearLogs: base.clearLogs, resolveConflicts,
  };
}

export type BatchTaskState = ReturnType<typeof useBatchTaskWithProgress>;
