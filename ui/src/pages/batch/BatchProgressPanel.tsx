import { Progress, Tag, Typography } from 'antd';
import { LoadingOutlined } from '@ant-design/icons';
import { STALL_NOTICE } from './stallNotice';
import { formatElapsed } from './format';
import type { BatchProgress } from './types';

export function progressPercent(progress: BatchProgress): number {
  return progress.total > 0 ? Math.round((progress.processed / progress.total) * 100) : 0;
}

// A run that ended with failures never shows the full green bar of a success:
// red when nothing succeeded, plain when only part did, or when some items
// are left unconfirmed.
export function barStatus(progress: BatchProgress | null, isRunning: boolean): 'active' | 'success' | 'exception' | 'normal' {
  if (isRunning) return 'active';
  if (!progress) return 'normal';
  if (progress.errors > 0) return progress.success > 0 ? 'normal' : 'exception';
  if ((progress.unconfirmed ?? 0) > 0) return 'normal';
  return progressPercent(progress) === 100 ? 'success' : 'normal';
}

function Figure({ label, value, color }: { label: string; value: React.ReactNode; color?: string }) {
  return (
    <div className="batch-figure">
      <div className="batch-figure-label">{label}</div>
      <div className="batch-figure-value" style={color ? { color } : undefined}>{value}</div>
    </div>
  );
}

// Shown from the start of a run: until the task reports its totals (after it
// has collected its sources), the bar waits at 0 with "准备中". `stalled`: the
// drive has not answered a request for seconds.
export function BatchProgressPanel({ progress, elapsed, isRunning, stalled = false }: {
  progress: BatchProgress | null; elapsed: number; isRunning: boolean; stalled?: boolean;
}) {
  const percent = progress ? progressPercent(progress) : 0;
  const status = barStatus(progress, isRunning);
  const figure = (value: number | undefined) => value ?? '-';
  return (
    <div className="batch-progress-panel" data-testid="batch-progress">
      <div className="batch-progress-bar">
        <Progress percent={percent} status={status} size="small" />
        <span>{progress ? `${progress.processed} / ${progress.total}` : '准备中'}</span>
      </div>
      {stalled && (
        <Typography.Text type="warning" className="batch-stall" data-testid="batch-stall">
          <LoadingOutlined /> {STALL_NOTICE}
        </Typography.Text>
      )}
      <div className="batch-figures">
        <Figure label="文件" value={figure(progress?.total_files)} />
        <Figure label="目录" value={figure(progress?.total_dirs)} />
        <Figure label="成功" value={figure(progress?.success)} color="#10b981" />
        <Figure label="失败" value={figure(progress?.errors)} color="#ef4444" />
        <Figure label="跳过" value={figure(progress?.skipped)} color="#f59e0b" />
        {(progress?.unconfirmed ?? 0) > 0 && (
          <Figure label="未确认" value={progress?.unconfirmed} color="#d97706" />
        )}
        <Figure label="耗时" value={formatElapsed(elapsed)} />
        <Figure label="批次" value={
          <Tag color={isRunning ? 'blue' : 'default'}>
            {progress ? `${progress.current_batch} / ${progress.total_batches}` : '-'}
          </Tag>} />
      </div>
    </div>
  );
}
