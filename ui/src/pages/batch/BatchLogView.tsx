// The task's lines with a search box. Names from the drive are rendered as text only.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Input } from 'antd';
import { BatchProgressPanel } from './BatchProgressPanel';
import { useStallNotice } from './stallNotice';
import type { BatchProgress, TaskLog } from './types';

export const LEVEL_COLORS: Record<string, string> = {
  error: '#ef4444', success: '#10b981', warning: '#f59e0b', info: '#374151',
};
export const levelColor = (level: string) => LEVEL_COLORS[level] ?? LEVEL_COLORS.info;

export function matchingLogs(logs: TaskLog[], search: string): TaskLog[] {
  const needle = search.toLowerCase();
  return needle ? logs.filter((line) => line.message.toLowerCase().includes(needle)) : logs;
}

export function BatchLogView({ logs, isRunning, progress, elapsed }: {
  logs: TaskLog[]; isRunning: boolean; onClear?: () => void; progress: BatchProgress | null; elapsed: number;
  compact?: boolean;
}) {
  const [search, setSearch] = useState('');
  const shown = useMemo(() => matchingLogs(logs, search), [logs, search]);
  const stalled = useStallNotice(logs, progress, isRunning);
  const endRef = useRef<HTMLDivElement>(null);
  useEffect(() => { endRef.current?.scrollIntoView?.({ behavior: 'smooth' }); }, [logs]);

  return (
    <div className="batch-log-view">
      {(progress || isRunning) && <BatchProgressPanel progress={progress} elapsed={elapsed} isRunning={isRunning}
        stalled={stalled} />}
      {logs.length > 0 && (
        <div className="batch-log-search">
          <Input size="small" allowClear placeholder="搜索日志..." value={search}
            onChange={(e) => setSearch(e.target.value)} />
          {search && <span className="batch-log-count">{`匹配 ${shown.length} / ${logs.length} 条`}</span>}
        </div>
      )}
      <div className="batch-log-body">
        {logs.length === 0 ? <div className="batch-log-empty">暂无日志</div>
          : shown.length === 0 ? <div className="batch-log-empty">无匹配日志</div>
          : shown.map((line, index) => (
            <div key={`${line.task_id}-${line.timestamp}-${index}`} className="batch-log-line"
              style={{ color: levelColor(line.level) }}>
              {`[${line.level.toUpperCase()}] ${line.message}`}
            </div>
          ))}
        <div ref={endRef} />
      </div>
    </div>
  );
}
