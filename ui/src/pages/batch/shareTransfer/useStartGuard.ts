// One start at a time, through the task slot's own guard: a second click while
// the start command is still answering, or while the task runs, starts nothing.
import type { StartTask } from '../useBatchTask';

export function useStartGuard(startTask: StartTask) {
  return async (start: () => Promise<void>) => {
    if (startTask.isBusy() || !startTask.beginStart()) return;
    try {
      await start();
    } finally {
      startTask.endStart();
    }
  };
}
