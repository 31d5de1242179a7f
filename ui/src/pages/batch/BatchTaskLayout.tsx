import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Drawer } from 'antd';
import { BatchLogView } from './BatchLogView';
import type { BatchProgress, TaskLog } from './types';

export function BatchTaskLayout({ children, actions, logs, isRunning, onClearLogs, progress, elapsed, historyButton }: {
  children: ReactNode; actions: ReactNode; logs: TaskLog[]; isRunning: boolean; onClearLogs: () => void;
  progress: BatchProgress | null; elapsed: number; historyButton?: ReactNode;
}) {
  const [logOpen, setLogOpen] = useState(false);
  // The drawer opens over the form only, so the action bar with its stop button stays in reach.
  const formArea = useRef<HTMLDivElement>(null);
  useEffect(() => { if (isRunning) setLogOpen(true); }, [isRunning]);
  return (
    <div className="batch-task-layout">
      <div className="batch-form-area" ref={formArea}>
        <div className="batch-config-area">{children}</div>
      </div>
      <div className="batch-action-bar">
        <div className="batch-actions">{actions}</div>
        <div className="batch-actions">
          {historyButton}
          <Button size="small" onClick={() => setLogOpen(true)}>
            {logs.length > 0 ? `执行日志 (${logs.length})` : '执行日志'}
          </Button>
        </div>
      </div>
      <Drawer title="执行日志" placement="right" width={480} open={logOpen} onClose={() => setLogOpen(false)}
        getContainer={() => formArea.current ?? document.body} rootStyle={{ position: 'absolute' }}
        extra={<Button size="small" disabled={isRunning} onClick={onClearLogs}>清空</Button>}>
        <BatchLogView logs={logs} isRunning={isRunning} onClear={onClearLogs} progress={progress}
          elapsed={elapsed} compact />
      </Drawer>
    </div>
  );
}
