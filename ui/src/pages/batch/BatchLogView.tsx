// The task's lines with a search box over all of them; only the lines in view
// are drawn. Names from the drive are rendered as text only.
import { useMemo, useState } from 'react';
import { Input } from 'antd';
import { BatchProgressPanel } from './BatchProgressPanel';
import { useStallNotice } from './stallNotice';
import { LogWindow } from '../../common/LogWindow';
import { useDebounced } from '../../common/useDebounced';
import type { BatchProgress, TaskLog } from './types';

export const LEVEL_COLORS: Record<string, string> = {
  error: '#ef4444', success: '#10b981', warning: '#f59e0b', info: '#374151',
};
export const levelColor = (level: string) => LEVEL_COLORS[level] ?? LEVEL_COLORS.info;

export function matchingLogs(logs: TaskLog[], search: string): TaskLog[] {
  const needle = search.toLowerCase();
  return needle ? logs.filter((line) => line.message.toLowerCase().includes(needle)) : logs;
}

// Typing in the search box waits this long before the lines are searched again.
export const LOG_SEARCH_DEBOUNCE_MS = 200;

const renderLine = (line: TaskLog) => (
  <div className="batch-log-line" style={{ color: levelColor(line.level) }}>
    {`[${line.level.toUpperCase()}] ${line.message}`}
  </div>
);

export function BatchLogView({ logs, isRunning, progress, elapsed }: {
  logs: TaskLog[]; isRunning: boolean; onClear?: () => void; progress: BatchProgress | null; elapsed: number;
  compact?: boolean;
}) {
  const [search, setSearch] = useState('');
  const needle = useDebounced(search, LOG_SEARCH_DEBOUNCE_MS);
  const shown = useMemo(() => matchingLogs(logs, needle), [logs, needle]);
  const stalled = useStallNotice(logs, progress, isRunning);

  return (
    <div className="batch-log-view">
      {(progress || isRunning) && <BatchProgressPanel progress={progress} elapsed={elapsed} isRunning={isRunning}
        stalled={stalled} />}
      {logs.length > 0 && (
        <div className="batch-log-search">
          <Input size="small" allowClear placeholder="搜索日志..." value={search}
            onChange={(e) => setSearch(e.target.value)} />
          {needle && <span className="batch-log-count">{`匹配 ${shown.length} / ${logs.length} 条`}</span>}
        </div>
      )}
      {logs.length === 0 ? <div className="batch-log-empty">暂无日志</div>
        : shown.length === 0 ? <div className="batch-log-empty">无匹配日志</div>
        : <LogWindow className="batch-log-body" lines={shown} renderLine={renderLine} />}
    </div>
  );
}
