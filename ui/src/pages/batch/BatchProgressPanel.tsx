import { Progress, Tag } from 'antd';
import { formatElapsed } from './format';
import type { BatchProgress } from './types';

export function progressPercent(progress: BatchProgress): number {
  return progress.total > 0 ? Math.round((progress.processed / progress.total) * 100) : 0;
}

function Figure({ label, value, color }: { label: string; value: React.ReactNode; color?: string }) {
  return (
    <div className="batch-figure">
      <div className="batch-figure-label">{label}</div>
      <div className="batch-figure-value" style={color ? { color } : undefined}>{value}</div>
    </div>
  );
}

export function BatchProgressPanel({ progress, elapsed, isRunning }: {
  progress: BatchProgress; elapsed: number; isRunning: boolean;
}) {
  const percent = progressPercent(progress);
  const status = isRunning ? 'active' : percent === 100 ? 'success' : 'normal';
  return (
    <div className="batch-progress-panel" data-testid="batch-progress">
      <div className="batch-progress-bar">
        <Progress percent={percent} status={status} size="small" />
        <span>{progress.processed} / {progress.total}</span>
      </div>
      <div className="batch-figures">
        <Figure label="文件" value={progress.total_files} />
        <Figure label="目录" value={progress.total_dirs} />
        <Figure label="成功" value={progress.success} color="#10b981" />
        <Figure label="失败" value={progress.errors} color="#ef4444" />
        <Figure label="跳过" value={progress.skipped} color="#f59e0b" />
        <Figure label="耗时" value={formatElapsed(elapsed)} />
        <Figure label="批次" value={
          <Tag color={isRunning ? 'blue' : 'default'}>{progress.current_batch} / {progress.total_batches}</Tag>} />
      </div>
    </div>
  );
}
