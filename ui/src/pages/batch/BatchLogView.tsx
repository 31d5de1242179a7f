// The task's lines with a search box over all of them; only the lines in view
// are drawn. Names from the drive are rendered as text only.
import { useMemo, useRef, useState } from 'react';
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

export interface LogSearch { logs: TaskLog[]; needle: string; shown: TaskLog[] }

// The search over `logs`, taking over the search before where it was over the
// same lines with more come after them (a run's lines only ever come at its
// end): only the new lines are searched, not the whole log on every batch.
export function searchLogs(before: LogSearch | null, logs: TaskLog[], needle: string): LogSearch {
  const seen = before?.logs.length ?? 0;
  const grown = !!before && needle !== '' && before.needle === needle && seen > 0 && logs.length >= seen
    && logs[0] === before.logs[0] && logs[seen - 1] === before.logs[seen - 1];
  const shown = grown ? before.shown.concat(matchingLogs(logs.slice(seen), needle)) : matchingLogs(logs, needle);
  return { logs, needle, shown };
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
  const lastSearch = useRef<LogSearch | null>(null);
  const shown = useMemo(() => {
    lastSearch.current = searchLogs(lastSearch.current, logs, needle);
    return lastSearch.current.shown;
  }, [logs, needle]);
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
