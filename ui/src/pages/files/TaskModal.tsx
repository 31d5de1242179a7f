// The frame of the dialogs that start a drive task: while the task is
// followed it shows the progress under the content, keeps the OK button
// spinning and cannot be closed by its cross or the mask; 取消 stops waiting.
import { useEffect, useState, type ReactNode } from 'react';
import { Modal, Progress, Spin } from 'antd';

// What the dialog knows of the task it waits for.
export interface TaskWait {
  progress: number;  // the drive's last figure, in per cent
  moving: boolean;   // the figure changed between answers, so it measures something
  startedAt: number; // Date.now() when the drive accepted the operation
}

export function waitedText(seconds: number): string {
  return `网盘正在处理，已等待 ${seconds} 秒`;
}

// A figure that never moves is not shown as a bar stuck halfway: the dialog
// says how long it has waited instead, until the drive's figure changes.
function TaskWaitLine({ wait }: { wait: TaskWait }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const seconds = Math.max(0, Math.floor((now - wait.startedAt) / 1000));
  return (
    <div className="task-wait" data-testid="task-wait" style={{ marginTop: 12 }}>
      {wait.moving
        ? <Progress percent={wait.progress} status="active" size="small" />
        : <span><Spin size="small" /> <span style={{ marginLeft: 8, color: '#666' }}>{waitedText(seconds)}</span></span>}
    </div>
  );
}

export function TaskModal({ open, title, okText = '确定', okDanger = false, busy, polling, wait, width, onOk,
  onCancel, children }: {
  open: boolean; title: ReactNode; okText?: string; okDanger?: boolean; busy: boolean; polling: boolean;
  wait: TaskWait; width?: number; onOk: () => void; onCancel: () => void; children: ReactNode;
}) {
  return (
    <Modal open={open} title={title} width={width} okText={okText} cancelText="取消" onOk={onOk} onCancel={onCancel}
      okButtonProps={{ loading: busy || polling, danger: okDanger }} closable={!polling} maskClosable={!polling}
      keyboard={!polling} destroyOnHidden>
      {children}
      {polling && <TaskWaitLine wait={wait} />}
    </Modal>
  );
}
