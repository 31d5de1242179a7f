// Keeps the batch tabs' tasks for the whole signed-in session: a task started
// on the batch page goes on being followed while other pages are shown, and
// its end is announced wherever the user is.
import { createContext, useCallback, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { App } from 'antd';
import { BatchTaskStore, type FinishedHandler } from '../pages/batch/batchTaskStore';
import { finishedNotice } from '../pages/batch/finishedNotice';

export const BatchTaskStoreContext = createContext<BatchTaskStore | null>(null);

const NONE_RUNNING: string[] = [];

// The operation types whose batch task runs now (none outside the provider).
export function useRunningBatchTasks(): string[] {
  const store = useContext(BatchTaskStoreContext);
  return useSyncExternalStore(
    useCallback((listener) => store?.onRunningChange(listener) ?? (() => undefined), [store]),
    () => store?.runningTypes() ?? NONE_RUNNING,
  );
}

export function BatchTaskProvider({ children }: { children: ReactNode }) {
  const { notification } = App.useApp();
  const notify = useRef<FinishedHandler>(() => undefined);
  notify.current = (operationType, status, progress, error) => {
    const notice = finishedNotice(operationType, status, progress, error);
    notification[notice.type]({ message: notice.title, description: notice.description, placement: 'bottomRight' });
  };
  const [store] = useState(() => new BatchTaskStore((...args) => notify.current(...args)));
  useEffect(() => {
    store.hold();
    store.followRunning().catch(() => undefined);
    return () => store.release();
  }, [store]);
  return <BatchTaskStoreContext.Provider value={store}>{children}</BatchTaskStoreContext.Provider>;
}
