// The live log of one task under the table: searchable, folding, and following
// new lines while the reader stays at the bottom.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Button, Input, Tooltip } from 'antd';
import { CloseOutlined } from '@ant-design/icons';
import { matchingLogs } from '../batch/BatchLogView';
import type { SyncLogLine } from './types';

const LEVELS: Record<string, { text: string; color: string }> = {
  info: { text: '信息', color: '#1677ff' },
  success: { text: '成功', color: '#52c41a' },
  warning: { text: '警告', color: '#faad14' },
  error: { text: '错误', color: '#ff4d4f' },
};

export const levelLabel = (level: string) => LEVELS[level] ?? { text: level, color: '#595959' };

const BOTTOM_SLACK_PX = 50;

const clock = (seconds: number) => new Date(seconds * 1000).toLocaleTimeString('zh-CN', { hour12: false });

export function SyncLogViewer({ logs, isRunning, onClear, onClose, height = 280 }: {
  logs: SyncLogLine[]; isRunning: boolean; onClear: () => void; onClose: () => void; height?: number;
}) {
  const [folded, setFolded] = useState(false);
  const [search, setSearch] = useState('');
  const [following, setFollowing] = useState(true);
  const bodyRef = useRef<HTMLDivElement>(null);
  const shown = useMemo(() => matchingLogs(logs, search), [logs, search]);

  const toBottom = (behavior: ScrollBehavior) => {
    const body = bodyRef.current;
    body?.scrollTo?.({ top: body.scrollHeight, behavior });
  };
  useLayoutEffect(() => { if (following) toBottom('smooth'); }, [shown, following]);
  useEffect(() => { if (!folded) toBottom('auto'); }, [folded]);

  const onScroll = () => {
    const body = bodyRef.current;
    if (body) setFollowing(body.scrollHeight - body.scrollTop - body.clientHeight < BOTTOM_SLACK_PX);
  };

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
              {search && <span className="sync-log-count">{`匹配 ${shown.length} / ${logs.length} 条`}</span>}
            </div>
          )}
          <div className="sync-log-body" ref={bodyRef} onScroll={onScroll}>
            {logs.length === 0 ? <div className="sync-log-empty">暂无日志</div>
              : shown.length === 0 ? <div className="sync-log-empty">无匹配日志</div>
              : shown.map((line, index) => {
                const level = levelLabel(line.level);
                return (
                  <div key={`${line.timestamp}-${index}`} className="sync-log-line" style={{ color: level.color }}>
                    {`${clock(line.timestamp)} [${level.text}] ${line.message}`}
                  </div>
                );
              })}
          </div>
          {!following && (
            <Button size="small" className="sync-log-new" onClick={() => { setFollowing(true); toBottom('smooth'); }}>
              ↓ 新日志
            </Button>
          )}
        </>
      )}
    </div>
  );
}
