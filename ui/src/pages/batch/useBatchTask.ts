// The task state of one tab: the task it shows, its lines, its running flag and
// elapsed time, kept in step with the task's events. Inside the dashboard the
// state lives in the shell's task store, so it outlives the page; a tab shown
// on its own keeps a store of its own for as long as it is mounted.
import { useCallback, useContext, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { BatchTaskStoreContext } from '../../providers/BatchTaskProvider';
import type { BridgeEvent } from '../../bridge/events';
import { BatchTaskStore, elapsedSeconds, subscribeAll, TASK_RESULT_EVENT, type ResultEvent } from './batchTaskStore';
import type { FileConflict } from './types';

export { RestoredOverlap } from './batchTaskStore';

export type ResultHandler = (payload: unknown, event: string) => void;

export type Subscription = [name: string, handler: (event: BridgeEvent) => void];

// Events a component hears for itself while it is mounted and the id stays.
// What a tab must still show after the user comes back to the page goes
// through `resultEvents` of useBatchTask instead, which the task store keeps.
export function useSubscriptions(taskId: string | null, build: (id: string) => Subscription[]) {
  const buildRef = useRef(build);
  buildRef.current = build;
  useEffect(() => (taskId ? subscribeAll(buildRef.current(taskId)) : undefined), [taskId]);
}

// The start of a task through its command is guarded by the slot, so that a
// second start is refused while one is on its way, even across page visits.
export interface StartGuard {
  isBusy: () => boolean;
  beginStart: () => boolean;
  endStart: () => void;
}
export type StartTask = ((id: string) => void) & StartGuard;

function useSlot(operationType: string, resultEvents: string[]) {
  const shared = useContext(BatchTaskStoreContext);
  const [own] = useState(() => (shared ? null : new BatchTaskStore()));
  const slot = (shared ?? own!).slot(operationType);
  const eventsKey = resultEvents.join('\u0000');
  useEffect(() => {
    slot.addViewer(eventsKey ? eventsKey.split('\u0000') : []);
    return () => slot.removeViewer();
  }, [slot, eventsKey]);
  const view = useSyncExternalStore(
    useCallback((listener) => slot.onChange(listener), [slot]),
    () => slot.view,
  );
  return { slot, view };
}

// Re-renders every second while `running`, for the elapsed time.
function useSecondTicks(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

// Hands each result of the shown task to the handler once; a tab that mounts
// again gets the results of its task from the first, so its view is rebuilt.
function useResultDelivery(taskId: string | null, results: ResultEvent[], onResult?: ResultHandler) {
  const handler = useRef(onResult);
  handler.current = onResult;
  const delivered = useRef<{ taskId: string | null; count: number }>({ taskId: null, count: 0 });
  useEffect(() => {
    const from = delivered.current.taskId === taskId ? delivered.current.count : 0;
    delivered.current = { taskId, count: results.length };
    for (const result of results.slice(from)) handler.current?.(result.payload, result.event);
  }, [taskId, results]);
}

// `resultEvents`: the event prefixes whose payloads go to `onResult` ("task-result" by default).
export function useBatchTask(operationType: string, onResult?: ResultHandler, resultEvents?: string[]) {
  const events = onResult ? (resultEvents ?? [TASK_RESULT_EVENT]) : [];
  const { slot, view } = useSlot(operationType, events);
  const now = useSecondTicks(view.isRunning);
  useResultDelivery(view.taskId, view.results, onResult);

  const startTask = useCallback<(id: string) => void>((id) => slot.start(id), [slot]) as StartTask;
  startTask.isBusy = () => slot.startPending || slot.view.isRunning;
  startTask.beginStart = () => {
    if (slot.startPending || slot.view.isRunning) return false;
    slot.startPending = true;
    return true;
  };
  startTask.endStart = () => { slot.startPending = false; };

  const stopTask = useCallback(() => slot.stop(), [slot]);
  const clearLogs = useCallback(() => slot.clearLogs(), [slot]);
  const resolveConflicts = useCallback((list: FileConflict[]) => slot.resolveConflicts(list), [slot]);

  return {
    taskId: view.taskId,
    isRunning: view.isRunning,
    logs: view.logs,
    elapsed: elapsedSeconds(view, now),
    taskProgress: view.taskProgress,
    progress: view.progress,
    conflicts: view.conflicts,
    conflictVisible: view.conflictVisible,
    startTask,
    stopTask,
    clearLogs,
    resolveConflicts,
  };
}

export function useBatchTaskWithProgress(operationType: string, onResult?: ResultHandler, resultEvents?: string[]) {
  const task = useBatchTask(operationType, onResult, resultEvents);
  return {
    taskId: task.taskId, isRunning: task.isRunning, logs: task.logs, progress: task.progress, elapsed: task.elapsed,
    conflicts: task.conflicts, conflictVisible: task.conflictVisible, startTask: task.startTask,
    stopTask: task.stopTask, clearLogs: task.clearLogs, resolveConflicts: task.resolveConflicts,
  };
}

export type BatchTaskState = ReturnType<typeof useBatchTaskWithProgress>;
