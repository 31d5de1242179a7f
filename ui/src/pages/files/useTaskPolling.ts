// Follows one drive task to its end: a status query 2,000 ms after the drive
// accepted the operation, then every 2,000 ms counted from the start of the
// query before (at once when an answer took longer), until the task succeeds or
// fails, the drive answers an errno, a query is refused, or 150 queries
// (5 minutes) have gone by. A task given up for an errno or the query cap ends
// its dialog (`onGiveUp`), so that it is not sent again by accident. The user
// can stop the waiting; the task itself goes on in the drive.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App } from 'antd';
import { isSessionExpiredError, showSessionExpiredNotice, SESSION_EXPIRED_ERRNO } from '../../accounts/sessionExpired';
import { errnoText, taskOutcome } from '../../drive/errnoText';
import { fileApi } from '../../drive/fileApi';
import type { DriveAccount } from '../../types/drive';

export const POLL_INTERVAL_MS = 2000;
export const MAX_TASK_QUERIES = 150;

export interface TaskTexts {
  success: string; // "重命名成功"
  failure: string; // "重命名失败"
  consolePrefix: string; // "[RenameModal] 查询任务状态失败:"
}

export interface PollStart {
  account: DriveAccount;
  taskid: number;
  texts: TaskTexts;
  onSuccess: () => void;
  onGiveUp: () => void;
}

export function useTaskPolling() {
  const { message } = App.useApp();
  const [active, setActive] = useState(false);
  // Read by a second Enter before the dialog has rendered its waiting state.
  const activeNow = useRef(false);
  const [progress, setProgress] = useState(0);
  // Whether the drive's figure has changed between two answers: a figure that
  // never moves (a fixed 50 while the task runs) says nothing about the task.
  const [moving, setMoving] = useState(false);
  const [startedAt, setStartedAt] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Bumped by every start and stop, so that an answer still on its way is dropped.
  const run = useRef(0);

  const halt = useCallback(() => {
    run.current++;
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    activeNow.current = false;
    setActive(false);
  }, []);

  useEffect(() => halt, [halt]);

  const start = useCallback(({ account, taskid, texts, onSuccess, onGiveUp }: PollStart) => {
    halt();
    const current = ++run.current;
    let queries = 0;
    activeNow.current = true;
    setActive(true);
    setProgress(0);
    setMoving(false);
    setStartedAt(Date.now());
    let lastFigure: number | null = null;
    const query = async () => {
      queries++;
      const startedAt = Date.now();
      try {
        const status = await fileApi.queryTaskStatus(account, { taskid });
        if (current !== run.current) return;
        const figure = status.progress ?? 0;
        if (lastFigure !== null && figure !== lastFigure) setMoving(true);
        lastFigure = figure;
        setProgress(figure);
        if (status.errno === SESSION_EXPIRED_ERRNO) {
          halt();
          showSessionExpiredNotice();
          onGiveUp();
        } else if (status.errno !== 0) {
          halt();
          message.error(`${texts.failure}: ${errnoText(status.errno)}`);
          onGiveUp();
        } else if (status.status === 'success') {
          halt();
          message.success(texts.success);
          onSuccess();
        } else if (status.status === 'failed') {
          halt();
          const outcome = taskOutcome(status.list, status.task_errno);
          const reasons = outcome.reasons.join('；');
          if (outcome.succeeded > 0) {
            // Some items went through: the folder changed, and the user is told which did not.
            message.warning(`部分成功: 成功 ${outcome.succeeded}，失败 ${outcome.failed}${reasons ? `（${reasons}）` : ''}`);
            onSuccess();
          } else {
            message.error(reasons ? `${texts.failure}: ${reasons}` : texts.failure);
          }
        } else if (queries >= MAX_TASK_QUERIES) {
          halt();
          message.warning('任务仍在进行，请稍后刷新查看');
          onGiveUp();
        } else {
          timer.current = setTimeout(query, Math.max(0, POLL_INTERVAL_MS - (Date.now() - startedAt)));
        }
      } catch (error) {
        if (current !== run.current) return;
        halt();
        if (isSessionExpiredError(error)) showSessionExpiredNotice();
        else console.error(texts.consolePrefix, error);
      }
    };
    timer.current = setTimeout(query, POLL_INTERVAL_MS);
  }, [halt, message]);

  // The user's 取消 while waiting.
  const stopWaiting = useCallback(() => {
    if (!timer.current && !active) return;
    halt();
    message.info('已停止等待，任务仍在网盘中进行');
  }, [active, halt, message]);

  return { active, isActive: () => activeNow.current, progress, moving, startedAt, start, stopWaiting,
    reset: () => setProgress(0) };
}
