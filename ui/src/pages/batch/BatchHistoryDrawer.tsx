import { useEffect, useState } from 'react';
import { Button, Drawer, Empty, Spin, Tag } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { batchApi } from './batchApi';
import { formatDuration, formatRelativeTime } from './format';
import { configRows, operationLabel, runCounts, statusDisplay } from './historyDisplay';
import { levelColor } from './BatchLogView';
import type { TaskExecutionHistory, TaskLog } from './types';

function Tags({ row }: { row: TaskExecutionHistory }) {
  const status = statusDisplay(row.status);
  return (<><Tag color={status.color}>{status.label}</Tag><Tag>{operationLabel(row.operation_type)}</Tag></>);
}

function RunCounts({ row }: { row: TaskExecutionHistory }) {
  const counts = runCounts(row.result_json);
  return counts ? <div className="batch-history-counts">{counts}</div> : null;
}

function HistoryDetail({ row }: { row: TaskExecutionHistory }) {
  const [lines, setLines] = useState<TaskLog[]>([]);
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let left = false;
    setLoading(true);
    batchApi.getBatchTaskLogs(row.task_id, 500)
      .then((result) => { if (!left) setLines(result ?? []); })
      .catch(() => { if (!left) setLines([]); })
      .finally(() => { if (!left) setLoading(false); });
    return () => { left = true; };
  }, [row.task_id]);
  const rows = configRows(row.operation_type, row.config_json);
  return (
    <div className="batch-history-detail">
      <div><Tags row={row} /> <ClockCircleOutlined /> {formatRelativeTime(row.created_at)}
        {' '}{`耗时 ${formatDuration(row.duration_ms)}`}</div>
      <RunCounts row={row} />
      {rows.length > 0 && (
        <div className="batch-history-config">
          {rows.map(([label, value]) => (
            <div key={label} className="batch-history-config-row"><span>{label}</span><span>{value}</span></div>
          ))}
        </div>
      )}
      {row.error_message && (
        <div className="batch-history-error"><b>错误信息:</b> {row.error_message}</div>
      )}
      <h4>{`执行日志 (${lines.length})`}</h4>
      {loading ? <Spin /> : lines.length === 0 ? <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无日志" />
        : lines.map((line, index) => (
          <div key={`${line.timestamp}-${index}`} className="batch-log-line" style={{ color: levelColor(line.level) }}>
            {line.message}
          </div>
        ))}
    </div>
  );
}

export function BatchHistoryDrawer({ open, onClose, operationType }: {
  open: boolean; onClose: () => void; operationType: string;
}) {
  const [rows, setRows] = useState<TaskExecutionHistory[]>([]);
  const [loading, setLoading] = useState(false);
  const [detail, setDetail] = useState<TaskExecutionHistory | null>(null);

  useEffect(() => {
    if (!open) return;
    let left = false;
    setDetail(null);
    setLoading(true);
    batchApi.getBatchHistory(100)
      .then((all) => { if (!left) setRows((all ?? []).filter((row) => row.operation_type === operationType)); })
      .catch((error) => console.error('加载历史记录失败:', error))
      .finally(() => { if (!left) setLoading(false); });
    return () => { left = true; };
  }, [open, operationType]);

  const close = () => (detail ? setDetail(null) : onClose());
  return (
    <Drawer title={detail ? '执行详情' : '执行历史'} placement="right" width={480} open={open} onClose={close}
      extra={detail && <Button size="small" onClick={() => setDetail(null)}>返回列表</Button>}>
      {detail ? <HistoryDetail row={detail} />
        : loading ? <Spin />
        : rows.length === 0 ? <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无执行记录" />
        : rows.map((row) => (
          <div key={row.task_id} className="batch-history-card" onClick={() => setDetail(row)}>
            <div className="batch-history-card-head">
              <span><Tags row={row} /></span><span>{formatRelativeTime(row.created_at)}</span>
            </div>
            {row.duration_ms !== null && <div>{`耗时 ${formatDuration(row.duration_ms)}`}</div>}
            <RunCounts row={row} />
          </div>
        ))}
    </Drawer>
  );
}
