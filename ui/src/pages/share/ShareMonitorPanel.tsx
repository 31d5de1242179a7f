// 分享监控: automatic collection of the account's share counters, the global
// trend, and two days compared share by share. Every answer is applied only
// while the account it was asked for is still the current one.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Button, DatePicker, Input, Radio, Space, Switch, Table, Tooltip } from 'antd';
import type { ColumnType } from 'antd/es/table';
import dayjs from 'dayjs';
import { isSessionExpiredError, showSessionExpiredNotice } from '../../accounts/sessionExpired';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { ChartArea } from './ShareTrendDialog';
import { lastSegment } from './shareDisplay';
import { shareApi, type GlobalTrendPoint, type ShareMonitorConfig, type ShareSnapshotComparison,
  type ShareSnapshotEntry } from './shareApi';
import { TrendRangeBar } from './TrendRangeBar';
import { chartRows, rangeBounds, rangeSpan, type CustomRange, type RangeKey } from './trendRules';
import { useMonitorTimer } from './useMonitorTimer';
import { useBusy } from '../../common/useBusy';

export const INTERVAL_CHOICES = [
  { value: 1800, label: '30分钟' },
  { value: 3600, label: '1小时' },
  { value: 10800, label: '3小时' },
  { value: 21600, label: '6小时' },
  { value: 43200, label: '12小时' },
  { value: 86400, label: '24小时' },
];
const KEEP_SNAPSHOTS = 30;

// The clean-up's answer: how many snapshots went, beside what stays.
export function cleanupText(removed: number): string {
  return removed > 0 ? `已清理旧快照，保留最近 ${KEEP_SNAPSHOTS} 次，删除了 ${removed} 次更早的快照`
    : `没有需要清理的旧快照，已保留最近 ${KEEP_SNAPSHOTS} 次`;
}

// When the automatic collection comes next: the time of day, with the date when it is not today.
export function nextCollectionText(at: number, now = Date.now()): string {
  const when = dayjs(at);
  const sameDay = when.format('YYYY-MM-DD') === dayjs(now).format('YYYY-MM-DD');
  return `下次采集 ${when.format(sameDay ? 'HH:mm' : 'MM-DD HH:mm')}`;
}

const defaultConfig = (uk: number): ShareMonitorConfig => ({ account_uk: uk, enabled: false, interval_seconds: 3600 });
const nowSeconds = () => Math.floor(Date.now() / 1000);

export function DeltaBadge({ delta }: { delta: number }) {
  if (delta > 0) return <span className="delta-badge" style={{ color: '#52c41a' }}>↑{delta}</span>;
  if (delta < 0) return <span className="delta-badge" style={{ color: '#ff4d4f' }}>↓{-delta}</span>;
  return <span className="delta-badge" style={{ color: '#bbb' }}>-</span>;
}

export interface ComparisonRow {
  key: number; path: string;
  va: number; vb: number; vd: number; da: number; db: number; dd: number; ta: number; tb: number; td: number;
}

export function comparisonRows(comparison: ShareSnapshotComparison): ComparisonRow[] {
  const index = (entries: ShareSnapshotEntry[]) => new Map(entries.map((e) => [e.share_id, e]));
  const a = index(comparison.entries_a);
  const b = index(comparison.entries_b);
  return comparison.deltas.map((delta) => {
    const ea = a.get(delta.share_id);
    const eb = b.get(delta.share_id);
    return { key: delta.share_id, path: delta.typical_path,
      va: ea?.v_cnt ?? 0, vb: eb?.v_cnt ?? 0, vd: delta.v_cnt_delta,
      da: ea?.d_cnt ?? 0, db: eb?.d_cnt ?? 0, dd: delta.d_cnt_delta,
      ta: ea?.t_cnt ?? 0, tb: eb?.t_cnt ?? 0, td: delta.t_cnt_delta };
  });
}

function metricColumn(title: string, a: 'va' | 'da' | 'ta', b: 'vb' | 'db' | 'tb', d: 'vd' | 'dd' | 'td'):
  ColumnType<ComparisonRow> {
  return {
    title, key: b, width: 160,
    sorter: (x, y) => x[b] - y[b] || x[d] - y[d],
    render: (_, row) => <span>{row[a]} → {row[b]} <DeltaBadge delta={row[d]} /></span>,
  };
}

const pathColumn: ColumnType<ComparisonRow> = {
  title: '分享文件', key: 'path', width: 150, ellipsis: { showTitle: false },
  render: (_, row) => <Tooltip title={row.path}><span>{lastSegment(row.path)}</span></Tooltip>,
  onFilter: (value, row) => row.path.toLowerCase().includes(String(value).toLowerCase()),
  filterDropdown: ({ selectedKeys, setSelectedKeys, confirm, clearFilters }) => (
    <div style={{ padding: 8 }}>
      <Input placeholder="搜索路径" value={selectedKeys[0] as string} style={{ marginBottom: 8, display: 'block' }}
        onChange={(e) => setSelectedKeys(e.target.value ? [e.target.value] : [])} onPressEnter={() => confirm()} />
      <Space>
        <Button type="primary" size="small" onClick={() => confirm()}>搜索</Button>
        <Button size="small" onClick={() => { clearFilters?.(); confirm(); }}>重置</Button>
      </Space>
    </div>
  ),
};

const COMPARISON_COLUMNS = [pathColumn, metricColumn('浏览', 'va', 'vb', 'vd'), metricColumn('下载', 'da', 'db', 'dd'),
  metricColumn('转存', 'ta', 'tb', 'td')];

function SummaryCard({ label, value, delta }: { label: string; value: number; delta: number }) {
  return (
    <div className="monitor-card" data-card={label}>
      <div className="monitor-card-label">{label}</div>
      <div className="monitor-card-value">{value}</div>
      <DeltaBadge delta={delta} />
    </div>
  );
}

// `onCollected`: told after every collection that stored a snapshot, so the
// share list can show the new counters.
export function ShareMonitorPanel({ onCollected }: { onCollected?: () => void } = {}) {
  const collectedRef = useRef(onCollected);
  collectedRef.current = onCollected;
  const { message, modal } = App.useApp();
  const { currentAccount } = useFileManagement();
  const uk = currentAccount?.uk ?? 0;
  const [config, setConfig] = useState<ShareMonitorConfig | null>(null);
  const [collecting, whileCollecting, dropCollecting] = useBusy();
  const [loading, whileLoading, dropLoading] = useBusy();
  const [trend, setTrend] = useState<GlobalTrendPoint[]>([]);
  const [rangeKey, setRangeKey] = useState<RangeKey>('7d');
  const [custom, setCustom] = useState<CustomRange>(null);
  const [dates, setDates] = useState<string[]>([]);
  const [chosen, setChosen] = useState<{ a: string | null; b: string | null }>({ a: null, b: null });
  const [comparison, setComparison] = useState<ShareSnapshotComparison | null>(null);
  // Bumped on every change of account: an answer asked for another account is dropped.
  const generation = useRef(0);
  // Bumped by every ask for the trend: the chart shows the range asked last.
  const trendRequest = useRef(0);
  const loadedOnce = useRef(false);
  const latest = useRef({ uk, account: currentAccount, rangeKey, custom });
  latest.current = { uk, account: currentAccount, rangeKey, custom };

  const rangeOf = (key: RangeKey, range: CustomRange) => rangeBounds(key, range, nowSeconds());

  const load = useCallback(async (key: RangeKey, range: CustomRange) => {
    const { uk: asked } = latest.current;
    if (!asked) return;
    const current = generation.current;
    const request = ++trendRequest.current;
    const [start, end] = rangeOf(key, range);
    await whileLoading(async () => {
      try {
        const [stored, days, points] = await Promise.all([shareApi.getConfig(asked), shareApi.getAvailableDates(asked),
          shareApi.getGlobalTrend(asked, { startTime: start, endTime: end })]);
        if (current !== generation.current) return;
        setConfig(stored ?? defaultConfig(asked));
        setDates(days);
        if (request === trendRequest.current) setTrend(points);
        if (days.length >= 2) setChosen((c) => (c.a || c.b ? c : { a: days[1], b: days[0] }));
      } catch (error) {
        if (current !== generation.current) return;
        if (isSessionExpiredError(error)) showSessionExpiredNotice();
        else message.error(`加载数据失败: ${error}`);
      }
    });
  }, [message, whileLoading]);

  useEffect(() => {
    if (!uk) return;
    generation.current++;
    setConfig(null);
    setTrend([]);
    setDates([]);
    setCustom(null);
    setChosen({ a: null, b: null });
    setComparison(null);
    dropLoading();
    dropCollecting();
    loadedOnce.current = false;
    void load(latest.current.rangeKey, null);
    loadedOnce.current = true;
  }, [uk, load, dropLoading, dropCollecting]);

  const reload = () => void load(latest.current.rangeKey, latest.current.custom);
  const chooseKey = (key: RangeKey) => {
    setRangeKey(key);
    setCustom(null);
    if (loadedOnce.current) void load(key, null);
  };
  const chooseCustom = (range: [number, number]) => {
    setCustom(range);
    if (loadedOnce.current) void load(latest.current.rangeKey, range);
  };

  const tick = async () => {
    const { uk: asked, account, rangeKey: key, custom: range } = latest.current;
    // The timer runs only while an account is chosen.
    if (!account) return;
    const current = generation.current;
    try {
      await shareApi.collectSnapshot(account);
      if (current === generation.current) collectedRef.current?.();
      const [start, end] = rangeOf(key, range);
      const request = ++trendRequest.current;
      const points = await shareApi.getGlobalTrend(asked, { startTime: start, endTime: end });
      if (current !== generation.current) return;
      if (request === trendRequest.current) setTrend(points);
      const days = await shareApi.getAvailableDates(asked);
      if (current !== generation.current) return;
      setDates(days);
    } catch (error) {
      console.error('自动采集失败:', error);
    }
  };
  // A new sign-in of the account starts the timer afresh.
  const nextCollection = useMonitorTimer({ enabled: config?.enabled ?? false, intervalSeconds: config?.interval_seconds ?? 3600,
    bduss: currentAccount?.bduss ?? '', stoken: currentAccount?.stoken ?? '', uk }, () => void tick());

  const collectNow = async () => {
    if (!currentAccount?.bduss || !currentAccount.stoken || !uk) return;
    const current = generation.current;
    await whileCollecting(async () => {
      try {
        const count = await shareApi.collectSnapshot(currentAccount);
        if (current !== generation.current) return;
        message.success(`采集完成: ${count} 条记录`);
        collectedRef.current?.();
        reload();
      } catch (error) {
        if (current !== generation.current) return;
        if (isSessionExpiredError(error)) showSessionExpiredNotice();
        else message.error(`采集失败: ${error}`);
      }
    });
  };

  const changeConfig = (change: Partial<ShareMonitorConfig>) => {
    if (!config) return;
    const next = { ...config, ...change };
    setConfig(next);
    shareApi.saveConfig(next).catch(() => undefined);
  };

  // Removing snapshots loses their trend for good, so the user is told what stays and what goes.
  const confirmCleanup = () => modal.confirm({
    title: '确认清理历史快照？',
    content: `将保留最近 ${KEEP_SNAPSHOTS} 次采集的快照，删除更早的全部快照及其浏览、下载、转存数据。删除后趋势图和日期对比中将不再有这些数据。`,
    okText: '清理',
    okButtonProps: { danger: true },
    cancelText: '取消',
    onOk: () => void cleanup(),
  });

  const cleanup = async () => {
    if (!uk) return;
    const current = generation.current;
    try {
      const removed = await shareApi.cleanupSnapshots(uk, { keepCount: KEEP_SNAPSHOTS });
      if (current !== generation.current) return;
      message.success(cleanupText(removed));
      reload();
    } catch (error) {
      if (current !== generation.current) return;
      if (isSessionExpiredError(error)) showSessionExpiredNotice();
      else message.error(`清理失败: ${error}`);
    }
  };

  const compare = async () => {
    if (!uk || !chosen.a || !chosen.b) return;
    const current = generation.current;
    try {
      const answer = await shareApi.getComparison(uk, { dateA: chosen.a, dateB: chosen.b });
      if (current === generation.current) setComparison(answer);
    } catch (error) {
      console.error('加载对比数据失败:', error);
    }
  };

  const rows = chartRows(trend, rangeSpan(rangeKey, custom), (p) => p.time,
    (p) => [p.total_v_cnt, p.total_d_cnt, p.total_t_cnt]);
  const allowed = (day: dayjs.Dayjs) => !dates.includes(day.format('YYYY-MM-DD'));
  const datePicker = (which: 'a' | 'b', placeholder: string) => (
    <DatePicker size="small" placeholder={placeholder} disabledDate={allowed}
      value={chosen[which] ? dayjs(chosen[which]) : null}
      onChange={(day) => setChosen((c) => ({ ...c, [which]: day ? day.format('YYYY-MM-DD') : null }))} />
  );

  return (
    <div className="share-monitor-panel">
      <div className="monitor-config">
        <span className="monitor-label">采集间隔</span>
        <Radio.Group size="small" optionType="button" buttonStyle="solid" options={INTERVAL_CHOICES}
          value={config?.interval_seconds ?? 3600} onChange={(e) => changeConfig({ interval_seconds: e.target.value })} />
        <span className="monitor-label">自动采集</span>
        <Switch size="small" checked={config?.enabled ?? false} onChange={(enabled) => changeConfig({ enabled })} />
        {nextCollection !== null && (
          <span className="monitor-next" data-testid="monitor-next">{nextCollectionText(nextCollection)}</span>
        )}
        <Space className="monitor-actions">
          <Button size="small" loading={loading} onClick={reload}>刷新</Button>
          <Button size="small" type="primary" loading={collecting} onClick={() => void collectNow()}>立即采集</Button>
          <Button size="small" onClick={confirmCleanup}>清理历史</Button>
        </Space>
      </div>

      <section className="monitor-section">
        <div className="monitor-section-head">
          <h4>全局趋势</h4>
          <TrendRangeBar rangeKey={rangeKey} custom={custom} onKey={chooseKey} onCustom={chooseCustom} />
        </div>
        <ChartArea rows={rows} height={220} empty={'暂无数据，请先点击"立即采集"或"刷新"'} />
      </section>

      <section className="monitor-section">
        <div className="monitor-compare-bar">
          <span className="monitor-label">对比日期</span>
          {datePicker('a', '日期 A')}
          <span>→</span>
          {datePicker('b', '日期 B')}
          {chosen.a && chosen.b && <Button size="small" type="primary" onClick={() => void compare()}>对比</Button>}
        </div>
        {comparison && (
          <>
            <div className="monitor-cards">
              <SummaryCard label="总分享数" value={comparison.entries_b.length}
                delta={comparison.entries_b.length - comparison.entries_a.length} />
              <SummaryCard label="总浏览量" value={comparison.global_b.total_v_cnt} delta={comparison.global_delta.total_v_cnt} />
              <SummaryCard label="总下载量" value={comparison.global_b.total_d_cnt} delta={comparison.global_delta.total_d_cnt} />
              <SummaryCard label="总转存量" value={comparison.global_b.total_t_cnt} delta={comparison.global_delta.total_t_cnt} />
            </div>
            <Table<ComparisonRow> size="small" className="monitor-comparison" dataSource={comparisonRows(comparison)}
              columns={COMPARISON_COLUMNS}
              locale={{ emptyText: '无对比数据', triggerAsc: '升序排列', triggerDesc: '降序排列', cancelSort: '取消排序' }}
              pagination={{ defaultPageSize: 20, showSizeChanger: true, showQuickJumper: true,
                showTotal: (total) => `共 ${total} 条` }} />
          </>
        )}
      </section>
    </div>
  );
}
