// The trend of one share: its views, downloads and saves over the chosen range.
import { lazy, Suspense } from 'react';
import { Modal } from 'antd';
import { lastSegment } from './shareDisplay';
import { TrendRangeBar } from './TrendRangeBar';
import { chartRows, rangeBounds, rangeSpan, type CustomRange, type RangeKey } from './trendRules';

const TrendChart = lazy(() => import('./TrendChart'));

export interface TrendPoint { ts: number; v_cnt: number; d_cnt: number; t_cnt: number }

export function ChartArea({ rows, height, empty }: { rows: ReturnType<typeof chartRows>; height: number; empty: string }) {
  if (rows.length === 0) return <div className="share-chart-empty" style={{ height }}>{empty}</div>;
  return (
    <Suspense fallback={<div className="share-chart-empty" style={{ height }}>加载中...</div>}>
      <TrendChart rows={rows} height={height} />
    </Suspense>
  );
}

export function ShareTrendDialog({ open, path, points, loading, rangeKey, custom, onKey, onCustom, onClose }: {
  open: boolean; path: string; points: TrendPoint[]; loading: boolean; rangeKey: RangeKey; custom: CustomRange;
  onKey: (key: RangeKey) => void; onCustom: (range: [number, number]) => void; onClose: () => void;
}) {
  const [start, end] = rangeBounds(rangeKey, custom, Math.floor(Date.now() / 1000));
  const rows = chartRows(points.filter((p) => p.ts >= start && p.ts <= end), rangeSpan(rangeKey, custom),
    (p) => p.ts, (p) => [p.v_cnt, p.d_cnt, p.t_cnt]);
  return (
    <Modal open={open} title={`趋势 — ${lastSegment(path)}`} width={700} footer={null} onCancel={onClose}>
      {points.length > 0 && !loading &&
        <TrendRangeBar rangeKey={rangeKey} custom={custom} onKey={onKey} onCustom={onCustom} />}
      {loading
        ? <div className="share-chart-empty" style={{ height: 300 }}>加载中...</div>
        : <ChartArea rows={rows} height={300} empty="暂无趋势数据" />}
    </Modal>
  );
}
