// The task list of one tab: the tasks in their order, with their countdowns,
// row actions, bulk actions in groups of three, and drag-and-drop ordering.
// A tab may hold hundreds of tasks: the table draws only the rows in view.
import { useState } from 'react';
import { App, Avatar, Button, Dropdown, Popconfirm, Space, Table, Tag, Tooltip, type TableColumnsType } from 'antd';
import { ClockCircleOutlined, FolderOutlined, MoreOutlined, PauseCircleOutlined, PlayCircleOutlined, PlusOutlined,
  ReloadOutlined, ThunderboltOutlined } from '@ant-design/icons';
import type { BaiduAccount } from '../../types/drive';
import { baiduSyncApi } from './baiduSyncApi';
import { runInGroups } from './bulk';
import { lastSegment } from './folderTags';
import { FolderTagsCell } from './FolderTagsCell';
import { MIRROR_MARK_TEXT, MirrorMark } from './mirrorMode';
import { useNowSeconds } from './nowSeconds';
import { useBoxHeight } from '../../common/useBoxHeight';
import { describeSchedule, nextRunText } from './schedule';
import { DragHandle, SortableRow, SortableRows } from './SortableRows';
import { TaskStatusCell } from './TaskStatusCell';
import type { BaiduSyncTask } from './types';
import { errorText } from './useBaiduSyncTasks';

// The columns' widths add up to this, so that the table fits the page of a
// 1024 px window beside the narrowed sidebar; a narrower one scrolls it sideways.
// The target column alone has no width of its own: it takes what the others
// leave, 96 px in that window and the spare room of a wider one, where a
// long folder name then shows whole.
const TABLE_WIDTH = 932;
const SELECTION_PX = 32;
// The header row, taken from the box's height to leave the rows theirs.
const HEADER_PX = 40;
const LEAST_ROWS_PX = 3 * 40;
const SORTABLE_BODY = { body: { row: SortableRow } };

const SYNC_TYPE_LABELS: Record<string, string> = { share: '分享', friend: '好友', group: '群组' };

function NextRunCell({ task }: { task: BaiduSyncTask }) {
  const now = useNowSeconds();
  return <span className={task.enabled ? undefined : 'sync-muted'}>{nextRunText(task, now)}</span>;
}

function ScheduleCell({ task }: { task: BaiduSyncTask }) {
  const schedule = describeSchedule(task);
  if (!schedule.tooltip) return <span>{schedule.text}</span>;
  return <Tooltip title={schedule.tooltip}><span><ClockCircleOutlined /> {schedule.text}</span></Tooltip>;
}

// The target folder's tag, cut to its column; a mirroring task's carries the mirror mark as its icon.
function TargetCell({ path, mirror }: { path: string; mirror: boolean }) {
  if (!path) return <span>-</span>;
  const title = mirror ? <>{path}<br />{MIRROR_MARK_TEXT}</> : path;
  return (
    <span className="sync-target-cell">
      <Tooltip title={title}>
        <Tag color="orange" icon={mirror ? <MirrorMark /> : <FolderOutlined />}>
          {lastSegment(path)}
        </Tag>
      </Tooltip>
    </span>
  );
}

export interface SyncTaskTableProps {
  tasks: BaiduSyncTask[];
  accounts: BaiduAccount[];
  loading: boolean;
  activeLogTaskId: string | null;
  onCreate: () => void;
  onReload: () => void;
  onEdit: (task: BaiduSyncTask) => void;
  onDuplicate: (id: string) => void;
  onToggleLog: (id: string) => void;
  onViewHistory: (task: BaiduSyncTask) => void;
  onReorder: (ids: string[]) => void;
}

function RowActions({ task, logOpen, props }: { task: BaiduSyncTask; logOpen: boolean; props: SyncTaskTableProps }) {
  const { message, modal } = App.useApp();
  const [busy, setBusy] = useState(false);
  const run = async (call: () => Promise<unknown>, done: string, failed: string) => {
    setBusy(true);
    try {
      await call();
      message.success(done);
    } catch (error) {
      message.error(`${failed}: ${errorText(error)}`);
    } finally {
      setBusy(false);
      props.onReload();
    }
  };
  const remove = () => modal.confirm({
    title: '确定删除此任务？', content: `任务「${task.name}」`, okText: '确定', cancelText: '取消',
    okButtonProps: { danger: true },
    onOk: async () => {
      try {
        await baiduSyncApi.deleteBaiduSyncTask(task.id);
        message.success('任务已删除');
        props.onReload();
      } catch (error) {
        message.error(`删除失败: ${errorText(error)}`);
      }
    },
  });
  return (
    <Space size={4}>
      {task.enabled ? (<>
        {/* A scheduled task runs now without leaving its schedule. */}
        <Tooltip title="立即执行">
          <Button size="small" type="text" aria-label="立即执行" loading={busy} disabled={task.status === 'running'}
            icon={<ThunderboltOutlined />}
            onClick={() => run(() => baiduSyncApi.runBaiduSyncTaskNow(task.id), '任务已启动', '启动失败')} />
        </Tooltip>
        <Tooltip title="暂停调度">
          <Button size="small" type="text" aria-label="暂停调度" loading={busy} icon={<PauseCircleOutlined />}
            onClick={() => run(() => baiduSyncApi.stopBaiduSyncTask(task.id), '任务已停止', '停止失败')} />
        </Tooltip>
      </>) : (
        <Tooltip title="启动调度">
          <Button size="small" type="text" aria-label="启动调度" loading={busy} icon={<PlayCircleOutlined />}
            onClick={() => run(() => baiduSyncApi.runBaiduSyncTaskNow(task.id), '任务已启动', '启动失败')} />
        </Tooltip>
      )}
      <Dropdown trigger={['click']} menu={{
        items: [
          { key: 'edit', label: '编辑', onClick: () => props.onEdit(task) },
          { key: 'duplicate', label: '复制任务', onClick: () => props.onDuplicate(task.id) },
          { key: 'log', label: logOpen ? '关闭日志' : '执行日志', onClick: () => props.onToggleLog(task.id) },
          { key: 'history', label: '历史记录', onClick: () => props.onViewHistory(task) },
          { type: 'divider' },
          { key: 'delete', label: '删除', danger: true, onClick: remove },
        ],
      }}>
        <Button size="small" type="text" aria-label="更多" icon={<MoreOutlined />} />
      </Dropdown>
    </Space>
  );
}

function SelectionBar({ selected, onDone, onClear }: {
  selected: BaiduSyncTask[]; onDone: () => void; onClear: () => void;
}) {
  const { message } = App.useApp();
  const [busy, setBusy] = useState(false);
  const bulk = async (tasks: BaiduSyncTask[], none: string, title: string, call: (task: BaiduSyncTask) => Promise<unknown>) => {
    if (tasks.length === 0) {
      message.info(none);
      return;
    }
    setBusy(true);
    try {
      const { success, failure } = await runInGroups(tasks, call);
      (failure ? message.warning : message.success)(`${title}: 成功 ${success}, 失败 ${failure}`);
    } finally {
      setBusy(false);
      onDone();
    }
  };
  const startAll = () => bulk(selected.filter((t) => !t.enabled), '没有需要启动的任务', '批量启动完成', async (task) => {
    await baiduSyncApi.enableBaiduSyncTask(task.id);
    await baiduSyncApi.runBaiduSyncTaskNow(task.id);
  });
  const stopAll = () => bulk(selected.filter((t) => t.enabled), '没有需要停止的任务', '批量停止完成',
    (task) => baiduSyncApi.stopBaiduSyncTask(task.id));
  const deleteAll = () => bulk(selected, '', '批量删除完成', (task) => baiduSyncApi.deleteBaiduSyncTask(task.id));
  return (
    <div className="sync-selection-bar">
      <Tag color="blue">{`已选 ${selected.length} 项`}</Tag>
      <Button size="small" disabled={busy} onClick={startAll}>全部启动</Button>
      <Button size="small" disabled={busy} onClick={stopAll}>全部停止</Button>
      <Popconfirm title={`确定删除选中的 ${selected.length} 个任务？`} okText="确认" cancelText="取消" onConfirm={deleteAll}>
        <Button size="small" danger disabled={busy}>批量删除</Button>
      </Popconfirm>
      <Button size="small" type="link" disabled={busy} onClick={onClear}>取消选择</Button>
    </div>
  );
}

export function SyncTaskTable(props: SyncTaskTableProps) {
  const { tasks, accounts, loading, activeLogTaskId } = props;
  const [selectedIds, setSelectedIds] = useState<string[]>([]);
  const selected = tasks.filter((task) => selectedIds.includes(task.id));
  const accountOf = (uk: number) => accounts.find((account) => account.uk === uk);
  const { box, height } = useBoxHeight<HTMLDivElement>(400);

  const columns: TableColumnsType<BaiduSyncTask> = [
    { key: 'drag', width: 32, fixed: 'left', align: 'center', render: () => <DragHandle /> },
    { title: '#', key: 'index', width: 32, render: (_, __, index) => index + 1 },
    { title: '任务名称', dataIndex: 'name', key: 'name', width: 88, ellipsis: { showTitle: true } },
    { title: '账户', key: 'account', width: 88, ellipsis: true, render: (_, task) => {
      const account = accountOf(task.account_uk);
      return account
        ? <span className="sync-account"><Avatar size={18} src={account.photo || undefined}>{account.username[0]}</Avatar>
          {account.username}</span>
        : '-';
    } },
    { title: '类型', key: 'type', width: 56, render: (_, task) => (
      <Tag color={task.sync_type === 'share' ? 'blue' : 'purple'}>{SYNC_TYPE_LABELS[task.sync_type] ?? task.sync_type}</Tag>
    ) },
    { title: '同步目录', key: 'dirs', width: 80, render: (_, task) => <FolderTagsCell selectedDirs={task.source_selected_dirs} /> },
    { title: '保存路径', key: 'target', render: (_, task) => <TargetCell path={task.target_path} mirror={task.full_sync} /> },
    { title: '状态', key: 'status', width: 80, render: (_, task) => <TaskStatusCell task={task} /> },
    { title: '下次执行', key: 'next', width: 72, render: (_, task) => <NextRunCell task={task} /> },
    { title: '调度', key: 'schedule', width: 84, ellipsis: true, render: (_, task) => <ScheduleCell task={task} /> },
    { title: '运行', dataIndex: 'total_runs', key: 'runs', width: 48 },
    { title: '文件', dataIndex: 'total_files_synced', key: 'files', width: 48 },
    { title: '操作', key: 'actions', width: 96, fixed: 'right', render: (_, task) => (
      <RowActions task={task} logOpen={task.id === activeLogTaskId} props={props} />
    ) },
  ];

  return (
    <div className="sync-task-table">
      <div className="sync-toolbar">
        <Button type="primary" icon={<PlusOutlined />} onClick={props.onCreate}>新建任务</Button>
        <Button icon={<ReloadOutlined />} onClick={props.onReload}>刷新</Button>
      </div>
      {selected.length > 0 && (
        <SelectionBar selected={selected} onClear={() => setSelectedIds([])}
          onDone={() => { setSelectedIds([]); props.onReload(); }} />
      )}
      {/* No tasks: a plain table, which has the place for its "no data" text. */}
      <div className="sync-task-rows" ref={box}>
        <SortableRows ids={tasks.map((task) => task.id)} onReorder={props.onReorder}>
          <Table<BaiduSyncTask> rowKey="id" size="small" columns={columns} dataSource={tasks} loading={loading}
            pagination={false} virtual={tasks.length > 0}
            scroll={{ x: TABLE_WIDTH, y: Math.max(LEAST_ROWS_PX, height - HEADER_PX) }}
            locale={{ emptyText: '暂无同步任务' }} components={tasks.length > 0 ? SORTABLE_BODY : undefined}
            rowSelection={{ columnWidth: SELECTION_PX, selectedRowKeys: selectedIds,
              onChange: (keys) => setSelectedIds(keys.map(String)) }} />
        </SortableRows>
      </div>
    </div>
  );
}
