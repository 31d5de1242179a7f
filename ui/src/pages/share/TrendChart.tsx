// The trend line chart, in a chunk of its own: the chart kit is large and
// only this page draws charts.
import { Line } from '@ant-design/plots';
import { SERIES, type ChartRow } from './trendRules';

export default function TrendChart({ rows, height }: { rows: ChartRow[]; height: number }) {
  return (
    <div className="share-trend-chart" data-points={rows.length / SERIES.length} style={{ height }}>
      <Line data={rows} xField="time" yField="value" colorField="series" height={height} autoFit
        shapeField="smooth" point={{ sizeField: 3 }} legend={{ color: { position: 'top' } }}
        scale={{ color: { domain: SERIES.map((s) => s.name), range: SERIES.map((s) => s.color) } }}
        tooltip={{ items: [{ channel: 'y', valueFormatter: (value: number) => String(value) }] }} />
    </div>
  );
}
