// 新建文件夹: one name, created in the current folder.
import { useState } from 'react';
import { App, Modal } from 'antd';
import { useSingleFlight } from '../../common/useSingleFlight';
import { fileApi } from '../../drive/fileApi';
import { childPath } from '../../drive/drivePath';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { entryNameProblem } from './entryName';
import { EntryNameInput } from './EntryNameInput';
import { createFolderFailure } from '../../drive/errnoText';
import { errorText } from '../../bridge/errorText';
import { isUnconfirmed, unconfirmedNotice } from '../../drive/lostAnswer';

export function CreateFolderModal({ open, onClose, onDone }: { open: boolean; onClose: () => void; onDone: () => void }) {
  const { message } = App.useApp();
  const { currentAccount, currentPath, bdstoken } = useFileManagement();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const once = useSingleFlight();

  const submit = () => once(async () => {
    if (!name.trim()) { message.warning('请输入文件夹名称'); return; }
    if (!currentAccount) { message.error('请先选择账户'); return; }
    const problem = entryNameProblem(name);
    if (problem) { message.warning(problem); return; }
    setBusy(true);
    try {
      const answer = await fileApi.createFolder({ ...currentAccount, bdstoken }, { path: childPath(currentPath, name) });
      if (answer.errno === 0) {
        message.success('创建文件夹成功');
        setName('');
        onDone();
      } else {
        message.error(`创建文件夹失败: ${createFolderFailure(answer.errno)}`);
      }
    } catch (error) {
      if (isUnconfirmed(error)) {
        message.warning(unconfirmedNotice('创建文件夹'));
        setName('');
        onDone();
        return;
      }
      console.error('[CreateFolderModal] 创建文件夹失败:', error);
      message.error(`创建文件夹失败: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  });

  return (
    <Modal open={open} title="新建文件夹" okText="创建" cancelText="取消" onOk={submit}
      onCancel={() => { setName(''); onClose(); }} okButtonProps={{ loading: busy }} destroyOnHidden>
      <EntryNameInput placeholder="请输入文件夹名称" value={name} autoFocus onChange={(e) => setName(e.target.value)}
        onPressEnter={submit} />
    </Modal>
  );
}
