// The run history of one task, and the detail of one run with its file records.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { App, Button, DatePicker, Input, Modal, Table, Tag, Tooltip, type TableColumnsType, type TableProps } from 'antd';
import type { FilterValue } from 'antd/es/table/interface';
import { FileOutlined, FolderOutlined } from '@ant-design/icons';
import type { Dayjs } from 'dayjs';
import { baiduSyncApi, type FileRecordQuery } from './baiduSyncApi';
import { useDebounced } from '../../common/useDebounced';
import {
  durationText, FILE_STATUS_FILTERS, fileSizeText, fileStatusLabel, localTime, minuteRange, OPERATION_FILTERS,
  operationLabel, runStatusLabel, secondsText, transferSpeedText, unconfirmedCount,
} from './runDisplay';
import type { BaiduSyncTask, SyncExecutionLog, SyncFileRecord } from './types';
import { errorText } from './useBaiduSyncTasks';

type Range = [Dayjs | null, Dayjs | null] | null;

const completeRange = (range: Range) =>
  range?.[0] && range[1] ? minuteRange(range[0].valueOf(), range[1].valueOf()) : null;

const LabelTag = ({ label }: { label: { text: string; color: string } }) => <Tag color={label.color}>{label.text}</Tag>;

// A run may hold hundreds of thousands of records: the back end filters them
// and answers one page of what passes.
export const RECORD_PAGE_SIZE = 20;
const PATH_FILTER_DEBOUNCE_MS = 300;

interface ColumnChoices { kind: string[]; operation: string[]; status: string[]; newestFirst: boolean | null }
const NO_CHOICES: ColumnChoices = { kind: [], operation: [], status: [], newestFirst: null };

// The query for one page: the path text, the time range and the column filters and order of the table.
export function recordQuery(page: number, pathText: string, range: { start: number; end: number } | null,
  choices: ColumnChoices): FileRecordQuery {
  const kinds = new Set(choices.kind);
  return {
    offset: (page - 1) * RECORD_PAGE_SIZE,
    limit: RECORD_PAGE_SIZE,
    path: pathText.trim() || undefined,
    statuses: choices.status.length ? choices.status : undefined,
    operations: choices.operation.length ? choices.operation : undefined,
    directories: kinds.size === 1 ? kinds.has('dir') : undefined,
    startTime: range?.start,
    endTime: range?.end,
    newestFirst: choices.newestFirst ?? undefined,
  };
}

const chosen = (value: FilterValue | null | undefined) => (value ?? []).map(String);

function RunDetail({ run, onBack, backLabel }: { run: SyncExecutionLog; onBack: () => void; backLabel: string }) {
  const { message } = App.useApp();
  const [records, setRecords] = useState<SyncFileRecord[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [pathText, setPathText] = useState('');
  const pathFilter = useDebounced(pathText, PATH_FILTER_DEBOUNCE_MS);
  const [range, setRange] = useState<Range>(null);
  const [page, setPage] = useState(1);
  const [choices, setChoices] = useState<ColumnChoices>(NO_CHOICES);
  const bounds = completeRange(range);
  const query = useMemo(() => recordQuery(page, pathFilter, bounds, choices),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [page, pathFilter, bounds?.start, bounds?.end, choices]);

  useEffect(() => { setPage(1); }, [pathFilter, bounds?.start, bounds?.end]);
  useEffect(() => {
    let left = false;
    setLoading(true);
    baiduSyncApi.listBaiduSyncFileRecordsPage(run.id, query)
      .then((answer) => { if (!left) { setRecords(answer.records); setTotal(answer.total); } })
      .catch((error) => { if (!left) message.error(`加载文件记录失败: ${errorText(error)}`); })
      .finally(() => { if (!left) setLoading(false); });
    return () => { left = true; };
  }, [run.id, query, message]);

  const onTableChange: TableProps<SyncFileRecord>['onChange'] = (pagination, filters, sorter) => {
    const order = Array.isArray(sorter) ? sorter[0]?.order : sorter.order;
    const next = { kind: chosen(filters.kind), operation: chosen(filters.operation), status: chosen(filters.status),
      newestFirst: order ? order === 'descend' : null };
    if (JSON.stringify(next) !== JSON.stringify(choices)) { setChoices(next); setPage(1); }
    else setPage(pagination.current ?? 1);
  };

  const columns = useMemo<TableColumnsType<SyncFileRecord>>(() => [
    { title: '类型', key: 'kind', width: 80,
      filters: [{ text: '文件', value: 'file' }, { text: '目录', value: 'dir' }],
      render: (_, record) => (record.is_directory ? <FolderOutlined /> : <FileOutlined />) },
    { title: '文件名', dataIndex: 'filename', key: 'filename', ellipsis: { showTitle: false },
      render: (name: string) => <Tooltip title={name}>{name}</Tooltip> },
    { title: '新名称', dataIndex: 'new_name', key: 'new_name', render: (name: string | null) => name || '-' },
    { title: '操作', key: 'operation', width: 80, filters: OPERATION_FILTERS,
      render: (_, record) => (record.operation_type ? <LabelTag label={operationLabel(record.operation_type)} /> : '-') },
    { title: '状态', key: 'status', width: 80, filters: FILE_STATUS_FILTERS,
      render: (_, record) => <LabelTag label={fileStatusLabel(record.status)} /> },
    { title: '大小', key: 'size', width: 80, render: (_, record) => fileSizeText(record.file_size) },
    { title: '时间', key: 'time', width: 160, sorter: true,
      render: (_, record) => localTime(record.operation_time) },
    { title: '网盘路径', dataIndex: 'netdisk_path', key: 'path', ellipsis: true, render: (p: string | null) => p || '-' },
    { title: '错误', dataIndex: 'error_message', key: 'error', ellipsis: { showTitle: false },
      render: (text: string | null) => (text ? <Tooltip title={text}><span className="sync-error-text">{text}</span></Tooltip> : '-') },
  ], []);

  return (
    <div className="sync-run-detail">
      <Button onClick={onBack}>{backLabel}</Button>
      <div className="sync-run-summary">
        {`执行时间: ${localTime(run.started_at)} | 耗时: ${durationText(run)} | 新增 ${run.files_new} | 跳过 ${run.files_skipped}` +
          ` | 重命名 ${run.files_renamed} | 失败 ${run.files_failed} | 删除 ${run.files_deleted}` +
          (unconfirmedCount(run) > 0 ? ` | 未确认 ${unconfirmedCount(run)}` : '')}
      </div>
      {run.error_message && <div className="sync-error-box">{run.error_message}</div>}
      {run.duration_ms ? (
        <div className="sync-run-figures">
          <div><span>总耗时</span><strong>{secondsText(run.duration_ms)}</strong></div>
          <div><span>转存速度</span><strong>{transferSpeedText(run.files_new, run.transfer_ms)}</strong></div>
          <div><span>API调用</span><strong>{`${run.api_calls_count ?? 0}次`}</strong></div>
          <div><span>重试</span><strong>{`${run.retry_count ?? 0}次`}</strong></div>
        </div>
      ) : null}
      <div className="sync-record-filters">
        <Input allowClear placeholder="按路径过滤..." value={pathText} onChange={(e) => setPathText(e.target.value)}
          style={{ width: 240 }} />
        <DatePicker.RangePicker showTime={{ format: 'HH:mm' }} format="MM-DD HH:mm" value={range} onChange={setRange} />
      </div>
      <Table<SyncFileRecord> rowKey="id" size="small" columns={columns} dataSource={records} loading={loading}
        pagination={{ current: page, pageSize: RECORD_PAGE_SIZE, total, showSizeChanger: false }} scroll={{ y: 350 }}
        onChange={onTableChange} />
    </div>
  );
}

export function SyncHistoryModal({ visible, task, onClose, initialLog }: {
  visible: boolean; task: BaiduSyncTask | null; onClose: () => void; initialLog?: SyncExecutionLog | null;
}) {
  const { message } = App.useApp();
  const [runs, setRuns] = useState<SyncExecutionLog[]>([]);
  const [loading, setLoading] = useState(false);
  const [range, setRange] = useState<Range>(null);
  const [detail, setDetail] = useState<SyncExecutionLog | null>(null);

  const loadRuns = useCallback(async (taskId: string, picked: Range) => {
    const bounds = completeRange(picked);
    setLoading(true);
    try {
      setRuns(await baiduSyncApi.listBaiduSyncExecutionLogs(taskId, 50, bounds?.start, bounds?.end));
    } catch (error) {
      message.error(`加载日志失败: ${errorText(error)}`);
    } finally {
      setLoading(false);
    }
  }, [message]);

  useEffect(() => {
    if (!visible) return;
    setDetail(initialLog ?? null);
    setRange(null);
    if (task && !initialLog) void loadRuns(task.id, null);
  }, [visible, task, initialLog, loadRuns]);

  const close = () => {
    setDetail(null);
    onClose();
  };
  const pickRange = (picked: Range) => {
    setRange(picked);
    if (task && (!picked || completeRange(picked))) void loadRuns(task.id, picked);
  };

  const columns: TableColumnsType<SyncExecutionLog> = [
    { title: '执行时间', key: 'started', render: (_, run) => localTime(run.started_at) },
    { title: '状态', key: 'status', render: (_, run) => <LabelTag label={runStatusLabel(run.status)} /> },
    { title: '耗时', key: 'duration', render: (_, run) => durationText(run) },
    { title: '新增', dataIndex: 'files_new', key: 'new' },
    { title: '跳过', dataIndex: 'files_skipped', key: 'skipped' },
    { title: '重命名', dataIndex: 'files_renamed', key: 'renamed' },
    { title: '失败', dataIndex: 'files_failed', key: 'failed' },
    { title: '删除', dataIndex: 'files_deleted', key: 'deleted' },
    { title: '未确认', key: 'unconfirmed', render: (_, run) => unconfirmedCount(run) },
    { title: '操作', key: 'actions', render: (_, run) => <Button size="small" type="link" onClick={() => setDetail(run)}>详情</Button> },
  ];

  return (
    <Modal open={visible} title={task ? `执行历史 - ${task.name}` : '执行历史'} width={detail ? 1050 : 850}
      footer={null} onCancel={close} destroyOnHidden>
      {detail ? (
        <RunDetail run={detail} backLabel={initialLog ? '关闭' : '返回列表'}
          onBack={initialLog ? close : () => setDetail(null)} />
      ) : (
        <>
          <DatePicker.RangePicker showTime={{ format: 'HH:mm' }} format="YYYY-MM-DD HH:mm" value={range}
            placeholder={['开始时间', '结束时间']} onChange={pickRange} />
          <Table<SyncExecutionLog> rowKey="id" size="small" columns={columns} dataSource={runs} loading={loading}
            pagination={{ pageSize: 10 }} locale={{ emptyText: '暂无执行记录' }} style={{ marginTop: 12 }} />
        </>
      )}
    </Modal>
  );
}
