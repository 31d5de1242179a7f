// 重命名: one entry, renamed in its folder as a drive task.
import { useEffect, useState } from 'react';
import { App } from 'antd';
import type { FileItem } from '../../types/drive';
import { useSingleFlight } from '../../common/useSingleFlight';
import { fileApi } from '../../drive/fileApi';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { entryNameProblem } from './entryName';
import { EntryNameInput } from './EntryNameInput';
import { TaskModal } from './TaskModal';
import { useTaskPolling } from './useTaskPolling';
import { errnoText } from '../../drive/errnoText';
import { errorText } from '../../bridge/errorText';
import { isUnconfirmed, unconfirmedNotice } from '../../drive/lostAnswer';

const TEXTS = { success: '重命名成功', failure: '重命名失败', consolePrefix: '[RenameModal] 查询任务状态失败:' };

export function RenameModal({ entry, onClose, onDone }: {
  entry: FileItem | null; onClose: () => void; onDone: () => void;
}) {
  const { message } = App.useApp();
  const { currentAccount, bdstoken } = useFileManagement();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const polling = useTaskPolling();
  const once = useSingleFlight();
  useEffect(() => { setName(entry?.server_filename ?? ''); }, [entry]);

  const submit = () => once(async () => {
    if (polling.isActive()) return;
    if (!name.trim()) { message.warning('请输入新名称'); return; }
    if (!entry || !currentAccount) { message.error('参数错误'); return; }
    if (name === entry.server_filename) { message.warning('名称未改变'); return; }
    const problem = entryNameProblem(name);
    if (problem) { message.warning(problem); return; }
    setBusy(true);
    try {
      const answer = await fileApi.renameFile({ ...currentAccount, bdstoken }, { path: entry.path, newname: name });
      if (answer.errno === 0) polling.start({ account: currentAccount, taskid: answer.taskid, texts: TEXTS, onSuccess: onDone, onGiveUp: onClose });
      else message.error(`重命名失败: ${errnoText(answer.errno)}`);
    } catch (error) {
      if (isUnconfirmed(error)) {
        message.warning(unconfirmedNotice('重命名'));
        onDone();
        return;
      }
      console.error('[RenameModal] 重命名失败:', error);
      message.error(`重命名失败: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  });

  const cancel = () => {
    if (polling.active) polling.stopWaiting();
    onClose();
  };

  return (
    <TaskModal open={entry !== null} title="重命名" busy={busy} polling={polling.active} wait={polling}
      onOk={submit} onCancel={cancel}>
      <div style={{ marginBottom: 8, color: '#666', overflowWrap: 'anywhere' }}>原名称: {entry?.server_filename}</div>
      <EntryNameInput placeholder="请输入新名称" value={name} autoFocus disabled={polling.active}
        onChange={(e) => setName(e.target.value)} onPressEnter={submit} />
    </TaskModal>
  );
}
