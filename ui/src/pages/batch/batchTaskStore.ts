// The task state of every batch tab, kept outside the page so that a running
// task, its lines, its progress and its stop survive leaving the page. One
// slot per operation type; a slot follows one task at a time through its
// events and hands each change to the tabs that show it.
import { listen, type BridgeEvent, type UnlistenFn } from '../../bridge/events';
import { batchApi } from './batchApi';
import type { BatchProgress, FileConflict, TaskLog, TaskStatusEvent } from './types';

export const FINAL_STATUSES = new Set(['success', 'failed', 'cancelled']);
export const TASK_RESULT_EVENT = 'task-result';

export interface ResultEvent {
  event: string; // the event's prefix, without the task id
  payload: unknown;
}

export interface TaskView {
  taskId: string | null;
  isRunning: boolean;
  logs: TaskLog[];
  // Epoch milliseconds of the start and of the final status; elapsed time is counted from them.
  startedAt: number | null;
  endedAt: number | null;
  taskProgress: unknown;
  progress: BatchProgress | null;
  conflicts: FileConflict[];
  conflictVisible: boolean;
  results: ResultEvent[];
}

const IDLE: TaskView = {
  taskId: null, isRunning: false, logs: [], startedAt: null, endedAt: null, taskProgress: null, progress: null,
  conflicts: [], conflictVisible: false, results: [],
};

export function elapsedSeconds(view: TaskView, now: number): number {
  if (view.startedAt === null) return 0;
  return Math.max(0, Math.floor(((view.endedAt ?? now) - view.startedAt) / 1000));
}

// What the store tells its owner when a task it saw running has ended.
export type FinishedHandler = (
  operationType: string,
  status: string,
  progress: BatchProgress | null,
  error?: string,
) => void;

// A fast run sends thousands of lines and progress figures a second, one event
// each: they are gathered and handed to the view at most this often, in one
// change (of the progress figures, the latest).
export const LOG_FLUSH_MS = 100;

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

// Subscribes every pair at once; the returned removal also undoes
// subscriptions that were still pending.
export function subscribeAll(pairs: [string, (event: BridgeEvent) => void][]): () => void {
  let removed = false;
  const unlisteners: UnlistenFn[] = [];
  for (const [name, handler] of pairs) {
    void listen(name, handler).then((unlisten) => {
      if (removed) unlisten();
      else unlisteners.push(unlisten);
    });
  }
  return () => {
    removed = true;
    unlisteners.forEach((unlisten) => unlisten());
  };
}

class TaskSlot {
  view: TaskView = IDLE;
  private readonly listeners = new Set<() => void>();
  private readonly resultEvents = new Set<string>();
  private readonly overlap = new RestoredOverlap();
  private unsubscribe: (() => void) | null = null;
  private subscribedEvents = new Set<string>();
  private viewers = 0;
  // Bumped whenever the slot stops listening, so a restore under way is dropped.
  private generation = 0;
  private restored = false;
  private restoring = false;
  private started = false;
  private pendingLines: TaskLog[] = [];
  private pendingProgress: Pick<Partial<TaskView>, 'progress' | 'taskProgress'> = {};
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  startPending = false;

  constructor(private readonly store: BatchTaskStore, private readonly operationType: string) {}

  live(): boolean {
    return this.store.held || this.viewers > 0;
  }

  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private update(change: Partial<TaskView>) {
    const wasRunning = this.view.isRunning;
    this.view = { ...this.view, ...change };
    this.listeners.forEach((listener) => listener());
    if (this.view.isRunning !== wasRunning) this.store.runningChanged();
  }

  private queueLine(line: TaskLog) {
    this.pendingLines.push(line);
    this.flushTimer ??= setTimeout(() => this.flushLines(), LOG_FLUSH_MS);
  }

  private queueProgress(change: Pick<Partial<TaskView>, 'progress' | 'taskProgress'>) {
    this.pendingProgress = { ...this.pendingProgress, ...change };
    this.flushTimer ??= setTimeout(() => this.flushLines(), LOG_FLUSH_MS);
  }

  // Hands the gathered lines and the latest progress to the view.
  private flushLines() {
    this.dropPendingTimer();
    const lines = this.pendingLines;
    const progress = this.pendingProgress;
    if (lines.length === 0 && Object.keys(progress).length === 0) return;
    this.pendingLines = [];
    this.pendingProgress = {};
    this.update(lines.length > 0 ? { ...progress, logs: this.view.logs.concat(lines) } : progress);
  }

  // Lines and progress not yet shown that no longer belong to what the slot shows.
  private dropPendingLines() {
    this.dropPendingTimer();
    this.pendingLines = [];
    this.pendingProgress = {};
  }

  private dropPendingTimer() {
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = null;
  }

  addViewer(resultEvents: string[]) {
    resultEvents.forEach((event) => this.resultEvents.add(event));
    this.viewers++;
    this.wake();
  }

  removeViewer() {
    this.viewers--;
    if (!this.live()) this.sleep();
  }

  // Listens again (and restores, once) when someone needs the slot.
  wake() {
    if (!this.live()) return;
    const missing = [...this.resultEvents].some((event) => !this.subscribedEvents.has(event));
    if (this.view.taskId && (!this.unsubscribe || missing)) this.follow(this.view.taskId);
    if (!this.restored && !this.restoring && !this.started) void this.restore();
  }

  sleep() {
    this.flushLines();
    this.generation++;
    this.restoring = false;
    this.unsubscribe?.();
    this.unsubscribe = null;
  }

  private follow(id: string) {
    this.unsubscribe?.();
    const generation = this.generation;
    const current = () => this.view.taskId === id && this.generation === generation;
    const pairs: [string, (event: BridgeEvent) => void][] = [
      [`task-log-${id}`, (event) => {
        if (!current()) return;
        const line = event.payload as TaskLog;
        if (!this.overlap.repeats(line)) this.queueLine(line);
      }],
      [`task-progress-${id}`, (event) => { if (current()) this.queueProgress({ taskProgress: event.payload }); }],
      [`task-status-${id}`, (event) => {
        const ended = event.payload as TaskStatusEvent;
        if (current()) this.finish(ended.status, ended.error);
      }],
      [`batch-conflict-${id}`, (event) => {
        if (current()) this.update({ conflicts: event.payload as FileConflict[], conflictVisible: true });
      }],
      [`batch-progress-${id}`, (event) => {
        if (current()) this.queueProgress({ progress: event.payload as BatchProgress });
      }],
    ];
    for (const prefix of this.resultEvents) {
      pairs.push([`${prefix}-${id}`, (event) => {
        if (current()) this.update({ results: [...this.view.results, { event: prefix, payload: event.payload }] });
      }]);
    }
    this.subscribedEvents = new Set(this.resultEvents);
    this.unsubscribe = subscribeAll(pairs);
  }

  private finish(status: string, error?: string) {
    if (!FINAL_STATUSES.has(status) || !this.view.isRunning) return;
    // The run's last lines are shown by the time it shows as ended.
    this.flushLines();
    this.update({ isRunning: false, endedAt: Date.now() });
    this.store.finished(this.operationType, status, this.view.progress, error);
  }

  start(id: string) {
    this.started = true;
    this.restoring = false;
    this.overlap.reset();
    this.dropPendingLines();
    this.update({ ...IDLE, taskId: id, isRunning: true, startedAt: Date.now() });
    if (this.live()) this.follow(id);
  }

  // The newest task of this operation comes back when the page first opens.
  // One that is still running is followed as running, so it can be stopped
  // and is not started twice; a finished one is shown as not running.
  private async restore() {
    this.restoring = true;
    const generation = this.generation;
    const dropped = () => this.generation !== generation || this.started;
    try {
      const id = await batchApi.getLatestBatchTaskId(this.operationType);
      if (dropped() || !id) return this.settleRestore(generation);
      const lines = (await batchApi.getBatchTaskLogs(id)) ?? [];
      if (dropped()) return;
      const startedAt = await runningSince(id);
      if (dropped()) return;
      if (lines.length === 0 && startedAt === null) return this.settleRestore(generation);
      this.overlap.reset(lines);
      this.dropPendingLines();
      this.update({ ...IDLE, taskId: id, logs: lines, isRunning: startedAt !== null, startedAt });
      this.settleRestore(generation);
      if (this.live()) this.follow(id);
    } catch {
      if (!dropped()) this.settleRestore(generation);
    }
  }

  private settleRestore(generation: number) {
    if (this.generation !== generation) return;
    this.restoring = false;
    this.restored = true;
  }

  async stop() {
    const { taskId } = this.view;
    if (!taskId) return;
    try {
      await batchApi.stopBatchTask(taskId);
    } catch (error) {
      console.error('停止任务失败:', error);
    }
  }

  async clearLogs() {
    this.dropPendingLines();
    this.update({ logs: [] });
    const { taskId } = this.view;
    if (!taskId) return;
    try {
      await batchApi.clearBatchTaskLogs(taskId);
    } catch {
      // the view is already empty
    }
  }

  async resolveConflicts(list: FileConflict[]) {
    const { taskId } = this.view;
    if (!taskId) return;
    this.update({ conflictVisible: false });
    try {
      await batchApi.resolveBatchConflicts(taskId, { conflicts: list });
    } catch (error) {
      console.error('发送冲突解决失败:', error);
    }
  }
}

// When a restored task is still running, the time it started (epoch ms), else null.
async function runningSince(id: string): Promise<number | null> {
  try {
    const running = await batchApi.listBatchTasks();
    if (!Array.isArray(running) || !running.includes(id)) return null;
  } catch {
    return null;
  }
  try {
    const row = await batchApi.getBatchHistoryDetail(id);
    if (row?.created_at) return row.created_at * 1000;
  } catch {
    // counted from now
  }
  return Date.now();
}

export class BatchTaskStore {
  private readonly slots = new Map<string, TaskSlot>();
  private readonly runningListeners = new Set<() => void>();
  private running: string[] = [];
  // While held, every slot keeps following its task whether a tab shows it or not.
  held = false;

  constructor(private readonly onFinished?: FinishedHandler) {}

  slot(operationType: string): TaskSlot {
    let slot = this.slots.get(operationType);
    if (!slot) {
      slot = new TaskSlot(this, operationType);
      this.slots.set(operationType, slot);
    }
    return slot;
  }

  hold() {
    this.held = true;
    this.slots.forEach((slot) => slot.wake());
  }

  // Tasks that were running before this page loaded (a reload, a second tab):
  // their slots restore them now, so they show as running on every page and
  // not only once the batch page is opened.
  async followRunning() {
    const running = await batchApi.listBatchTasks();
    if (!Array.isArray(running)) return;
    for (const id of running) {
      const row = await batchApi.getBatchHistoryDetail(id);
      if (row?.operation_type && this.held) this.slot(row.operation_type).wake();
    }
  }

  release() {
    this.held = false;
    this.slots.forEach((slot) => { if (!slot.live()) slot.sleep(); });
  }

  // The operation types whose task runs, in the order their slots were made;
  // the same array until that set changes, so it can be a render snapshot.
  runningTypes(): string[] {
    return this.running;
  }

  onRunningChange(listener: () => void): () => void {
    this.runningListeners.add(listener);
    return () => this.runningListeners.delete(listener);
  }

  runningChanged() {
    this.running = [...this.slots].filter(([, slot]) => slot.view.isRunning).map(([type]) => type);
    this.runningListeners.forEach((listener) => listener());
  }

  finished(operationType: string, status: string, progress: BatchProgress | null, error?: string) {
    this.onFinished?.(operationType, status, progress, error);
  }
}

export type { TaskSlot };
