// 确认删除: the chosen entries deleted in one drive task.
import { useState } from 'react';
import { App } from 'antd';
import { ExclamationCircleFilled } from '@ant-design/icons';
import type { FileItem } from '../../types/drive';
import { useSingleFlight } from '../../common/useSingleFlight';
import { fileApi } from '../../drive/fileApi';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { TaskModal } from './TaskModal';
import { useTaskPolling } from './useTaskPolling';
import { errnoText } from '../../drive/errnoText';
import { errorText } from '../../bridge/errorText';
import { isUnconfirmed, unconfirmedNotice } from '../../drive/lostAnswer';

const TEXTS = { success: '删除成功', failure: '删除失败', consolePrefix: '[DeleteModal] 查询删除任务状态失败:' };

export function DeleteModal({ entries, note, onClose, onDone }: {
  entries: FileItem[] | null; note: string | null; onClose: () => void; onDone: () => void;
}) {
  const { message } = App.useApp();
  const { currentAccount, bdstoken } = useFileManagement();
  const [busy, setBusy] = useState(false);
  const polling = useTaskPolling();
  const once = useSingleFlight();

  const submit = () => once(async () => {
    if (polling.isActive()) return;
    if (!currentAccount || !entries || entries.length === 0) { message.error('参数错误'); return; }
    setBusy(true);
    try {
      const answer = await fileApi.deleteFiles({ ...currentAccount, bdstoken }, { fileList: entries.map((entry) => entry.path) });
      if (answer.errno === 0) {
        polling.start({ account: currentAccount, taskid: answer.taskid, texts: TEXTS,
          onSuccess: () => { polling.reset(); onDone(); }, onGiveUp: onClose });
      } else {
        message.error(`删除失败: ${errnoText(answer.errno)}`);
      }
    } catch (error) {
      if (isUnconfirmed(error)) {
        message.warning(unconfirmedNotice('删除'));
        onDone();
        return;
      }
      console.error('[DeleteModal] 删除失败:', error);
      message.error(`删除失败: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  });

  return (
    <TaskModal open={entries !== null} title="确认删除" okText="确认删除" okDanger busy={busy} polling={polling.active}
      wait={polling} onOk={submit}
      onCancel={() => { if (polling.active) polling.stopWaiting(); onClose(); }}>
      <p>
        <ExclamationCircleFilled style={{ color: '#ff4d4f', marginRight: 8 }} />
        即将删除 {entries?.length ?? 0} 个文件/文件夹，删除后无法恢复
      </p>
      {note && <p className="file-selection-note" data-testid="selection-note">{note}</p>}
      <DeletedNames entries={entries ?? []} />
    </TaskModal>
  );
}

// What goes, by name: the first few, and how many more.
const NAMES_SHOWN = 5;

function DeletedNames({ entries }: { entries: FileItem[] }) {
  if (entries.length === 0) return null;
  const rest = entries.length - NAMES_SHOWN;
  return (
    <ul className="delete-modal-names" data-testid="delete-names">
      {entries.slice(0, NAMES_SHOWN).map((entry) => (
        <li key={entry.path}>{entry.isdir ? `${entry.server_filename}/` : entry.server_filename}</li>
      ))}
      {rest > 0 && <li>…等另外 {rest} 项</li>}
    </ul>
  );
}
