// Tells the user, at the start after a change of data folder, that the move
// did not happen and why. The back end keeps the notice as a retained
// "data-folder-move-failed" event, so every page of that run gets it.
import { useState } from 'react';
import { Alert } from 'antd';
import { useBridgeEvent } from '../common/useBridgeEvent';

interface FailedMove {
  target: string; // the folder chosen
  folder: string; // the one still in use
  reason: string;
}

function isFailedMove(payload: unknown): payload is FailedMove {
  const fields = payload as Record<string, unknown> | null;
  return !!fields && typeof fields === 'object' &&
    ['target', 'folder', 'reason'].every((name) => typeof fields[name] === 'string');
}

export function DataFolderMoveNotice() {
  const [failed, setFailed] = useState<FailedMove | null>(null);

  useBridgeEvent<unknown>('data-folder-move-failed', (payload) => {
    if (isFailedMove(payload)) setFailed(payload);
  });

  if (!failed) return null;
  return (
    <Alert
      type="error"
      banner
      closable
      onClose={() => setFailed(null)}
      data-testid="data-folder-move-failed"
      message="数据目录未迁移"
      description={`未能把数据迁移到 ${failed.target}：${failed.reason}。程序仍在使用原数据目录 ${failed.folder}，数据未受影响；可在“设置 → 存储空间管理”中重新选择。`}
      style={{ flex: 'none' }}
    />
  );
}
