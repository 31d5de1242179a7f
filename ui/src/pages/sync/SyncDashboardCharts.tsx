// The dashboard's four charts over the statistics of its range.
import { Line, Pie } from '@ant-design/plots';
import { Empty } from 'antd';
import { durationRows, execRows, slicesTotal, statusSlices, TREND_SERIES, trendRows } from './dashboardData';
import type { BaiduSyncDashboardStats } from './types';

const HEIGHT = 220;
const LINE_STYLE = {
  height: HEIGHT,
  xField: 'date',
  yField: 'value',
  shapeField: 'smooth',
  point: { sizeField: 3, shapeField: 'point' },
  style: { lineWidth: 2 },
};

function ChartCard({ title, empty, emptyText = '暂无数据', className, children }: {
  title: string; empty: boolean; emptyText?: string; className: string; children: React.ReactNode;
}) {
  return (
    <div className={`sync-chart ${className}`}>
      <div className="sync-chart-title">{title}</div>
      {empty ? <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={emptyText} /> : children}
    </div>
  );
}

function SingleLine({ rows, color, name }: { rows: { date: string; value: number }[]; color: string; name: string }) {
  return (
    <Line {...LINE_STYLE} data={rows} scale={{ y: { domainMin: 0 } }} style={{ lineWidth: 2, stroke: color }}
      point={{ sizeField: 3, style: { fill: color } }}
      tooltip={{ items: [{ channel: 'y', name }] }} />
  );
}

export function SyncDashboardCharts({ stats }: { stats: BaiduSyncDashboardStats }) {
  const days = stats.daily_stats;
  const slices = statusSlices(stats.status_counts);
  return (
    <div className="sync-charts">
      <ChartCard title="文件操作趋势" className="wide" empty={days.length === 0} emptyText="暂无趋势数据">
        <Line {...LINE_STYLE} data={trendRows(days)} colorField="series"
          scale={{ y: { domainMin: 0 }, color: { domain: TREND_SERIES.map((s) => s.name), range: TREND_SERIES.map((s) => s.color) } }}
          legend={{ color: { position: 'top' } }} />
      </ChartCard>
      <ChartCard title="状态分布" className="narrow" empty={slices.length === 0}>
        <div className="sync-status-ring" data-total={slicesTotal(slices)}>
          <Pie height={HEIGHT} data={slices} angleField="value" colorField="type" radius={0.8} innerRadius={0.5}
            scale={{ color: { domain: slices.map((s) => s.type), range: slices.map((s) => s.color) } }}
            label={{ text: (d: { type: string; value: number }) => `${d.type}: ${d.value}`, position: 'outside' }}
            legend={{ color: { position: 'bottom' } }}
            annotations={[
              { type: 'text', style: { text: '总计', x: '50%', y: '44%', textAlign: 'center', fontSize: 12, fill: '#666' } },
              { type: 'text', style: { text: String(slicesTotal(slices)), x: '50%', y: '54%', textAlign: 'center',
                fontSize: 20, fontWeight: 600, fill: '#1f2937' } },
            ]} />
        </div>
      </ChartCard>
      <ChartCard title="执行次数" className="half" empty={days.length === 0}>
        <SingleLine rows={execRows(days)} color="#1677ff" name="执行次数" />
      </ChartCard>
      <ChartCard title="平均耗时趋势" className="half" empty={days.length === 0}>
        <SingleLine rows={durationRows(days)} color="#52c41a" name="平均耗时(秒)" />
      </ChartCard>
    </div>
  );
}
