// When a rename run ends, the rename tab's sources take the names the run gave
// them, so its tags are true and a second run finds its sources. Done here,
// beside the kept forms, so it happens on whatever page the user is.
import { useCallback, useContext, useEffect, useRef, useSyncExternalStore } from 'react';
import { BatchTaskStoreContext } from '../providers/BatchTaskProvider';
import { useBatchOperations } from '../providers/BatchOperationsProvider';
import type { BatchTaskStore } from '../pages/batch/batchTaskStore';
import { renamedSources } from '../pages/batch/renamedSources';

function RenameRunFollower({ store }: { store: BatchTaskStore }) {
  const slot = store.slot('rename');
  const view = useSyncExternalStore(useCallback((listener) => slot.onChange(listener), [slot]), () => slot.view);
  const { renameSourceFiles, setRenameSourceFiles } = useBatchOperations();
  const sources = useRef(renameSourceFiles);
  sources.current = renameSourceFiles;
  const runningTask = useRef<string | null>(null);

  useEffect(() => {
    if (view.isRunning) {
      runningTask.current = view.taskId;
      return;
    }
    if (runningTask.current === null || runningTask.current !== view.taskId) return;
    runningTask.current = null;
    const next = renamedSources(sources.current, view.logs);
    if (next !== sources.current) setRenameSourceFiles(next);
  }, [view.isRunning, view.taskId, view.logs, setRenameSourceFiles]);

  return null;
}

export function RenameSourcesFollowRuns() {
  const store = useContext(BatchTaskStoreContext);
  return store ? <RenameRunFollower store={store} /> : null;
}
