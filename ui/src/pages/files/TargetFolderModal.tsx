// 移动 and 复制: the entries go, in one drive task, into a folder chosen in
// a tree of the account's folders ("/" until another is chosen).
import { useEffect, useState } from 'react';
import { App } from 'antd';
import type { FileItem } from '../../types/drive';
import { FolderTree } from '../../drive/FolderTree';
import { useSingleFlight } from '../../common/useSingleFlight';
import { fileApi } from '../../drive/fileApi';
import { handleSessionExpiredErrno, isSessionExpiredError, showSessionExpiredNotice } from '../../accounts/sessionExpired';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { TaskModal } from './TaskModal';
import { useTaskPolling } from './useTaskPolling';
import { errnoText } from '../../drive/errnoText';
import { errorText } from '../../bridge/errorText';
import { isUnconfirmed, unconfirmedNotice } from '../../drive/lostAnswer';

export type TransferKind = 'move' | 'copy';

const KINDS = {
  move: { component: 'MoveModal', verb: '移动', send: fileApi.moveFiles },
  copy: { component: 'CopyModal', verb: '复制', send: fileApi.copyFiles },
} satisfies Record<TransferKind, { component: string; verb: string; send: typeof fileApi.moveFiles }>;

export function transferTitle(kind: TransferKind, entries: FileItem[]): string {
  if (kind === 'copy' && entries.length === 1) return `复制文件: ${entries[0].server_filename}`;
  return `${KINDS[kind].verb}文件 (已选中 ${entries.length} 项)`;
}

export function TargetFolderModal({ kind, entries, note, onClose, onDone }: {
  kind: TransferKind; entries: FileItem[] | null; note: string | null; onClose: () => void; onDone: () => void;
}) {
  const { message } = App.useApp();
  const { currentAccount, bdstoken } = useFileManagement();
  const { component, verb, send } = KINDS[kind];
  const [target, setTarget] = useState('/');
  const [opened, setOpened] = useState(0);
  const [busy, setBusy] = useState(false);
  const polling = useTaskPolling();
  const once = useSingleFlight();
  const open = entries !== null;
  useEffect(() => { if (open) setOpened((n) => n + 1); }, [open]);

  const submit = () => once(async () => {
    if (polling.isActive()) return;
    if (!currentAccount || !entries) { message.error('参数错误'); return; }
    if (entries.length === 0) { message.error(kind === 'copy' ? '请选择要复制的文件' : '参数错误'); return; }
    const items = entries.map((entry) => ({ path: entry.path, dest: target, newname: entry.server_filename }));
    setBusy(true);
    try {
      const answer = await send({ ...currentAccount, bdstoken }, { fileList: items });
      if (answer.errno === 0) {
        polling.start({ account: currentAccount, taskid: answer.taskid, onSuccess: onDone, onGiveUp: close,
          texts: { success: `${verb}成功`, failure: `${verb}失败`, consolePrefix: `[${component}] 查询任务状态失败:` } });
      } else if (!handleSessionExpiredErrno(answer.errno)) {
        message.error(`${verb}失败: ${errnoText(answer.errno)}`);
      }
    } catch (error) {
      if (isSessionExpiredError(error)) {
        showSessionExpiredNotice();
      } else if (isUnconfirmed(error)) {
        message.warning(unconfirmedNotice(verb));
        onDone();
      } else {
        console.error(`[${component}] ${verb}失败:`, error);
        message.error(`${verb}失败: ${errorText(error)}`);
      }
    } finally {
      setBusy(false);
    }
  });

  const close = () => {
    setTarget('/');
    onClose();
  };
  const cancel = () => {
    if (polling.active) polling.stopWaiting();
    close();
  };

  return (
    <TaskModal open={open} title={transferTitle(kind, entries ?? [])} width={600} busy={busy} polling={polling.active}
      wait={polling} onOk={submit} onCancel={cancel}>
      {note && <p className="file-selection-note" data-testid="selection-note">{note}</p>}
      <div className="target-folder-tree">
        {currentAccount && (
          <FolderTree account={currentAccount} selectedPath={target}
            onSelectPath={setTarget} leafWhenEmpty resetKey={opened}
            onFailure={(failure, key) => {
              if ('errno' in failure) handleSessionExpiredErrno(failure.errno);
              else if (isSessionExpiredError(failure.error)) showSessionExpiredNotice();
              else console.error(`[${component}] ${key === '/' ? '加载目录失败:' : '加载子目录失败:'}`, failure.error);
            }} />
        )}
      </div>
      <div className="target-folder-line">目标目录: <b>{target}</b></div>
    </TaskModal>
  );
}
