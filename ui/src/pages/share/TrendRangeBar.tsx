// The range buttons of a trend chart and its date-time range picker. A button
// is active while no custom range is set; clearing the picker keeps the custom
// range, and only a button returns to a preset one.
import { DatePicker } from 'antd';
import dayjs from 'dayjs';
import { RANGE_KEYS, type CustomRange, type RangeKey } from './trendRules';

export function TrendRangeBar({ rangeKey, custom, onKey, onCustom }: {
  rangeKey: RangeKey; custom: CustomRange; onKey: (key: RangeKey) => void; onCustom: (range: [number, number]) => void;
}) {
  return (
    <div className="trend-range-bar">
      <div className="trend-range-buttons">
        {RANGE_KEYS.map(({ key, label }) => (
          <button key={key} type="button" className={!custom && key === rangeKey ? 'active' : ''}
            onClick={() => onKey(key)}>{label}</button>
        ))}
      </div>
      <DatePicker.RangePicker size="small" showTime placeholder={['开始时间', '结束时间']}
        value={custom ? [dayjs.unix(custom[0]), dayjs.unix(custom[1])] : null}
        onChange={(range) => { if (range?.[0] && range[1]) onCustom([range[0].unix(), range[1].unix()]); }} />
    </div>
  );
}
