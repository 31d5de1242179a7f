// The frame of the dialogs that start a drive task: while the task is
// followed it shows the progress under the content, keeps the OK button
// spinning and cannot be closed by its cross or the mask; 取消 stops waiting.
import type { ReactNode } from 'react';
import { Modal, Progress } from 'antd';

export function TaskModal({ open, title, okText = '确定', okDanger = false, busy, polling, progress, width, onOk,
  onCancel, children }: {
  open: boolean; title: ReactNode; okText?: string; okDanger?: boolean; busy: boolean; polling: boolean;
  progress: number; width?: number; onOk: () => void; onCancel: () => void; children: ReactNode;
}) {
  return (
    <Modal open={open} title={title} width={width} okText={okText} cancelText="取消" onOk={onOk} onCancel={onCancel}
      okButtonProps={{ loading: busy || polling, danger: okDanger }} closable={!polling} maskClosable={!polling}
      keyboard={!polling} destroyOnHidden>
      {children}
      {polling && <Progress percent={progress} status="active" size="small" style={{ marginTop: 12 }} />}
    </Modal>
  );
}
