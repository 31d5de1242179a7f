// The live log of one task under the table: searchable, folding, and following
// new lines while the reader stays at the bottom.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Button, Input, Tooltip } from 'antd';
import { CloseOutlined } from '@ant-design/icons';
import { LOG_SEARCH_DEBOUNCE_MS, matchingLogs } from '../batch/BatchLogView';
import { LogWindow, type LogWindowHandle } from '../../common/LogWindow';
import { useDebounced } from '../../common/useDebounced';
import type { SyncLogLine } from './types';

const LEVELS: Record<string, { text: string; color: string }> = {
  info: { text: '信息', color: '#1677ff' },
  success: { text: '成功', color: '#52c41a' },
  warning: { text: '警告', color: '#faad14' },
  error: { text: '错误', color: '#ff4d4f' },
};

export const levelLabel = (level: string) => LEVELS[level] ?? { text: level, color: '#595959' };

const clock = (seconds: number) => new Date(seconds * 1000).toLocaleTimeString('zh-CN', { hour12: false });

// Only the lines in view are drawn, so only their times are formatted.
const renderLine = (line: SyncLogLine) => {
  const level = levelLabel(line.level);
  return (
    <div className="sync-log-line" style={{ color: level.color }}>
      {`${clock(line.timestamp)} [${level.text}] ${line.message}`}
    </div>
  );
};

export function SyncLogViewer({ logs, isRunning, onClear, onClose, height = 280 }: {
  logs: SyncLogLine[]; isRunning: boolean; onClear: () => void; onClose: () => void; height?: number;
}) {
  const [folded, setFolded] = useState(false);
  const [search, setSearch] = useState('');
  const needle = useDebounced(search, LOG_SEARCH_DEBOUNCE_MS);
  const [following, setFollowing] = useState(true);
  const logWindow = useRef<LogWindowHandle>(null);
  const shown = useMemo(() => matchingLogs(logs, needle), [logs, needle]);
  const toEnd = useCallback(() => logWindow.current?.toEnd(), []);
  useEffect(() => { if (!folded) toEnd(); }, [folded, toEnd]);

  return (
    <div className="sync-log-viewer" style={{ height: folded ? undefined : height }}>
      <div className="sync-log-header" onClick={() => setFolded((f) => !f)}>
        <span className={folded ? 'sync-log-fold folded' : 'sync-log-fold'}>▼</span>
        <span className="sync-log-title">执行日志</span>
        {logs.length > 0 && <span className="sync-log-count">{`(${logs.length} 条)`}</span>}
        {isRunning && <span className="sync-log-running">运行中...</span>}
        <span className="sync-log-actions" onClick={(e) => e.stopPropagation()}>
          <Button size="small" type="text" disabled={isRunning} onClick={onClear}>清空</Button>
          <Tooltip title="关闭">
            <Button size="small" type="text" aria-label="关闭" icon={<CloseOutlined />} onClick={onClose} />
          </Tooltip>
        </span>
      </div>
      {!folded && (
        <>
          {logs.length > 0 && (
            <div className="sync-log-search">
              <Input size="small" allowClear placeholder="搜索日志..." value={search}
                onChange={(e) => setSearch(e.target.value)} />
              {needle && <span className="sync-log-count">{`匹配 ${shown.length} / ${logs.length} 条`}</span>}
            </div>
          )}
          {logs.length === 0 ? <div className="sync-log-body"><div className="sync-log-empty">暂无日志</div></div>
            : shown.length === 0 ? <div className="sync-log-body"><div className="sync-log-empty">无匹配日志</div></div>
            : <LogWindow ref={logWindow} className="sync-log-body" lines={shown} renderLine={renderLine}
              onFollowChange={setFollowing} />}
          {!following && (
            <Button size="small" className="sync-log-new" onClick={toEnd}>
              ↓ 新日志
            </Button>
          )}
        </>
      )}
    </div>
  );
}
