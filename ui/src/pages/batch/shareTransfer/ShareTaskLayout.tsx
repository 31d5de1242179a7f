// The common task panel as both share-link tabs fill it: the start button,
// "取消" while the task runs, and the history of the tab's operation.
import { useState, type ReactNode } from 'react';
import { Button } from 'antd';
import { BatchHistoryDrawer } from '../BatchHistoryDrawer';
import { BatchTaskLayout } from '../BatchTaskLayout';
import type { BatchTaskState } from '../useBatchTask';

export function ShareTaskLayout({ task, operationType, startLabel, canStart, onStart, children }: {
  task: BatchTaskState; operationType: string; startLabel: string; canStart: boolean; onStart: () => void;
  children: ReactNode;
}) {
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;
  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running || !canStart} onClick={onStart}>
          {startLabel}
        </Button>
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      {children}
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType={operationType} />
    </BatchTaskLayout>
  );
}
