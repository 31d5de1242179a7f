// A task's status dot and label, with the error of its latest run behind a red icon.
import { useState } from 'react';
import { Modal, Tooltip } from 'antd';
import { CloseCircleFilled } from '@ant-design/icons';
import { localTime } from './runDisplay';
import type { BaiduSyncTask } from './types';

const STATUS: Record<string, { text: string; color: string }> = {
  idle: { text: '空闲', color: '#d9d9d9' },
  running: { text: '运行中', color: '#1677ff' },
  stopped: { text: '已停止', color: '#faad14' },
};

export const taskStatus = (status: string) => STATUS[status] ?? STATUS.idle;

export function TaskStatusCell({ task }: { task: BaiduSyncTask }) {
  const [errorOpen, setErrorOpen] = useState(false);
  const status = taskStatus(task.status);
  const failed = task.last_execution_status === 'failed' || task.last_execution_status === 'partial';
  return (
    <span className="sync-status">
      {failed && (
        <Tooltip title="点击查看错误详情">
          <CloseCircleFilled className="sync-status-error" aria-label="错误详情" onClick={() => setErrorOpen(true)} />
        </Tooltip>
      )}
      <span className={task.status === 'running' ? 'sync-status-dot pulsing' : 'sync-status-dot'}
        style={{ background: status.color }} />
      {status.text}
      <Modal open={errorOpen} title={`错误详情 - ${task.name}`} footer={null} onCancel={() => setErrorOpen(false)}>
        {task.last_run_at ? <p>{`发生时间: ${localTime(task.last_run_at)}`}</p> : null}
        <div className="sync-error-box">{task.last_error_message || '最近执行失败或部分完成'}</div>
      </Modal>
    </span>
  );
}
