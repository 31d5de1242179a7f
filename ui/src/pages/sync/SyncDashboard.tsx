// The dashboard tab: totals, trends and the latest runs of every task over a
// chosen time range, refreshed every 15 seconds and on every task change.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Button, DatePicker, Table, Tag, type TableColumnsType } from 'antd';
import type { Dayjs } from 'dayjs';
import { baiduSyncApi } from './baiduSyncApi';
import { CUSTOM, DEFAULT_PRESET, POLL_MS, PRESETS, statsRange } from './dashboardData';
import { averageDurationText, localTime, minuteRange, runCount, secondsText, shortRunStatusLabel, successRateText,
  unconfirmedCount,
} from './runDisplay';
import { SyncDashboardCharts } from './SyncDashboardCharts';
import { SyncHistoryModal } from './SyncHistoryModal';
import type { BaiduSyncDashboardStats, SyncExecutionLog } from './types';
import { errorText, TASK_CHANGED_EVENT, useBridgeEvent } from './useBaiduSyncTasks';

const TYPE_LABELS: Record<string, string> = { share: '分享', friend: '好友' };

function Card({ title, value, color }: { title: string; value: string | number; color?: string }) {
  return (
    <div className="sync-card">
      <div className="sync-card-title">{title}</div>
      <div className="sync-card-value" style={color ? { color } : undefined}>{value}</div>
    </div>
  );
}

export default function SyncDashboard() {
  const { message } = App.useApp();
  const [preset, setPreset] = useState(DEFAULT_PRESET);
  const [custom, setCustom] = useState<{ start: number; end: number } | null>(null);
  const [picked, setPicked] = useState<[Dayjs | null, Dayjs | null] | null>(null);
  const [stats, setStats] = useState<BaiduSyncDashboardStats | null>(null);
  const [openRun, setOpenRun] = useState<SyncExecutionLog | null>(null);
  const request = useRef(0);

  // Each load reads the clock again, so a preset always ends now.
  const load = useCallback(async () => {
    const { start, end, granularity } = statsRange(preset, custom, Math.floor(Date.now() / 1000));
    const id = ++request.current;
    try {
      const answer = await baiduSyncApi.getBaiduSyncDashboardStats(start, end, granularity);
      if (id === request.current) setStats(answer);
    } catch (error) {
      message.error(`加载统计失败: ${errorText(error)}`);
    }
  }, [preset, custom, message]);

  useEffect(() => {
    void load();
    const timer = setInterval(() => void load(), POLL_MS);
    return () => clearInterval(timer);
  }, [load]);
  useBridgeEvent(TASK_CHANGED_EVENT, () => { void load(); });

  const choosePreset = (key: string) => {
    setPreset(key);
    if (key !== CUSTOM) {
      setCustom(null);
      setPicked(null);
    }
  };
  const pickRange = (range: [Dayjs | null, Dayjs | null] | null) => {
    setPicked(range);
    setCustom(range?.[0] && range[1] ? minuteRange(range[0].valueOf(), range[1].valueOf()) : null);
  };

  const columns: TableColumnsType<SyncExecutionLog> = [
    { title: '执行时间', key: 'started', render: (_, run) => localTime(run.started_at) },
    { title: '类型', key: 'type', render: (_, run) => TYPE_LABELS[run.sync_type] ?? '群组' },
    { title: '状态', key: 'status', render: (_, run) => {
      const label = shortRunStatusLabel(run.status);
      return <Tag color={label.color}>{label.text}</Tag>;
    } },
    { title: '新增', dataIndex: 'files_new', key: 'new' },
    { title: '跳过', dataIndex: 'files_skipped', key: 'skipped' },
    { title: '失败', dataIndex: 'files_failed', key: 'failed' },
    { title: '删除', dataIndex: 'files_deleted', key: 'deleted' },
    { title: '未确认', key: 'unconfirmed', render: (_, run) => unconfirmedCount(run) },
    { title: '耗时', key: 'duration', render: (_, run) => secondsText(run.duration_ms) },
    { title: '操作', key: 'actions', render: (_, run) => <Button size="small" type="link" onClick={() => setOpenRun(run)}>详情</Button> },
  ];

  return (
    <div className="sync-dashboard">
      <div className="sync-range-bar">
        {[...PRESETS, { key: CUSTOM, label: '自定义' }].map((p) => (
          <Button key={p.key} size="small" type={preset === p.key ? 'primary' : 'default'} onClick={() => choosePreset(p.key)}>
            {p.label}
          </Button>
        ))}
        {preset === CUSTOM && (
          <DatePicker.RangePicker size="small" showTime={{ format: 'HH:mm' }} format="YYYY-MM-DD HH:mm" value={picked}
            onChange={pickRange} />
        )}
      </div>
      {stats && (
        <>
          <div className="sync-cards">
            <Card title="总任务数" value={stats.total_tasks} />
            <Card title="运行中" value={stats.active_tasks} color="#1677ff" />
            <Card title="总同步文件" value={stats.total_files_synced} color="#52c41a" />
            <Card title="总运行次数" value={runCount(stats)} />
            <Card title="成功率" value={successRateText(stats)} color="#52c41a" />
            <Card title="平均耗时" value={averageDurationText(stats.recent_logs)} />
          </div>
          <SyncDashboardCharts stats={stats} />
          <div className="sync-recent">
            <div className="sync-chart-title">最近执行记录</div>
            <Table<SyncExecutionLog> rowKey="id" size="small" columns={columns} dataSource={stats.recent_logs}
              pagination={{ pageSize: 10 }} locale={{ emptyText: '暂无执行记录' }} />
          </div>
        </>
      )}
      <SyncHistoryModal visible={openRun !== null} task={null} initialLog={openRun} onClose={() => setOpenRun(null)} />
    </div>
  );
}
