import { useCallback, useEffect, useState } from 'react';
import { Button, Drawer, Empty, Spin, Tag } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { batchApi } from './batchApi';
import { formatDuration, formatRelativeTime } from './format';
import { configRows, operationLabel, runCounts, statusDisplay } from './historyDisplay';
import { levelColor } from './BatchLogView';
import { LogWindow } from '../../common/LogWindow';
import type { TaskExecutionHistory, TaskLog } from './types';
import { useBusy } from '../../common/useBusy';

function Tags({ row }: { row: TaskExecutionHistory }) {
  const status = statusDisplay(row.status);
  return (<><Tag color={status.color}>{status.label}</Tag><Tag>{operationLabel(row.operation_type)}</Tag></>);
}

function RunCounts({ row }: { row: TaskExecutionHistory }) {
  const counts = runCounts(row.result_json);
  return counts ? <div className="batch-history-counts">{counts}</div> : null;
}

// A run's stored lines come a page at a time from its end: its summary and
// its late failures are shown first, earlier lines on asking.
export const LOG_PAGE_LINES = 500;
// The history lists a tab's own runs, this many more each time.
export const HISTORY_PAGE_ROWS = 100;

const renderStoredLine = (line: TaskLog) => (
  <div className="batch-log-line" style={{ color: levelColor(line.level) }}>{line.message}</div>
);

function HistoryDetail({ row }: { row: TaskExecutionHistory }) {
  const [lines, setLines] = useState<TaskLog[]>([]);
  const [loading, whileLoading] = useBusy(true);
  const [earlier, setEarlier] = useState(false);
  const [loadingEarlier, whileLoadingEarlier] = useBusy();
  useEffect(() => {
    void whileLoading(async (isCurrent) => {
      try {
        const result = await batchApi.getBatchTaskLogsFromEnd(row.task_id, LOG_PAGE_LINES, 0);
        if (!isCurrent()) return;
        setLines(result ?? []);
        setEarlier((result?.length ?? 0) >= LOG_PAGE_LINES);
      } catch {
        if (isCurrent()) setLines([]);
      }
    });
  }, [row.task_id, whileLoading]);
  const loadEarlier = () => void whileLoadingEarlier(async () => {
    try {
      const result = await batchApi.getBatchTaskLogsFromEnd(row.task_id, LOG_PAGE_LINES, lines.length);
      setLines((shown) => [...(result ?? []), ...shown]);
      setEarlier((result?.length ?? 0) >= LOG_PAGE_LINES);
    } catch (error) {
      console.error('加载更早的日志失败:', error);
    }
  });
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
        : (
          <>
            {earlier && (
              <Button type="link" size="small" block loading={loadingEarlier} onClick={loadEarlier}>加载更早的日志</Button>
            )}
            <LogWindow className="batch-history-log" lines={lines} renderLine={renderStoredLine} />
          </>
        )}
    </div>
  );
}

export function BatchHistoryDrawer({ open, onClose, operationType }: {
  open: boolean; onClose: () => void; operationType: string;
}) {
  const [rows, setRows] = useState<TaskExecutionHistory[]>([]);
  const [loading, whileLoading, dropLoading] = useBusy();
  const [more, setMore] = useState(false);
  const [detail, setDetail] = useState<TaskExecutionHistory | null>(null);

  // The tab's own rows, asked for by its operation: the runs of other tabs do not crowd them out.
  const page = useCallback((offset: number) => batchApi.getBatchHistory(HISTORY_PAGE_ROWS, operationType, offset)
    .then((found) => {
      const own = (found ?? []).filter((row) => row.operation_type === operationType);
      setMore((found?.length ?? 0) >= HISTORY_PAGE_ROWS);
      return own;
    }), [operationType]);

  useEffect(() => {
    if (!open) return;
    setDetail(null);
    void whileLoading(async (isCurrent) => {
      try {
        const own = await page(0);
        if (isCurrent()) setRows(own);
      } catch (error) {
        console.error('加载历史记录失败:', error);
      }
    });
    return dropLoading;
  }, [open, page, whileLoading, dropLoading]);

  const loadMore = () => {
    page(rows.length)
      .then((own) => setRows((shown) => [...shown, ...own.filter((row) => !shown.some((s) => s.task_id === row.task_id))]))
      .catch((error) => console.error('加载历史记录失败:', error));
  };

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
      {!detail && !loading && more && rows.length > 0 && (
        <Button type="link" size="small" block onClick={loadMore}>加载更多</Button>
      )}
    </Drawer>
  );
}
