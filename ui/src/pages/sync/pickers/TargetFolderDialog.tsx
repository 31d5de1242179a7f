// Picks the folder of the account's own drive that a task writes into.
import { useEffect, useState } from 'react';
import { Modal } from 'antd';
import type { DriveAccount, FileItem } from '../../../types/drive';
import { DirectoryPicker } from '../../../drive/DirectoryPicker';

export function TargetFolderDialog({ visible, onCancel, onConfirm, account, title = '选择目标文件夹',
  initialPath = '/' }: {
  visible: boolean; onCancel: () => void; onConfirm: (path: string) => void; account: DriveAccount;
  title?: string; initialPath?: string;
}) {
  const [path, setPath] = useState(initialPath);
  const [selected, setSelected] = useState<FileItem[]>([]);
  useEffect(() => {
    if (!visible) return;
    setPath(initialPath || '/');
    setSelected([]);
  }, [visible, initialPath]);

  return (
    <Modal open={visible} title={title} width={900} destroyOnHidden okText="确定" cancelText="取消" onCancel={onCancel}
      onOk={() => onConfirm(selected[0]?.path ?? path)}>
      <div className="sync-dialog-body">
        <DirectoryPicker account={account} currentPath={path}
          onPathChange={(next) => { setPath(next); setSelected([]); }} selectedKeys={selected.map((f) => f.fs_id)}
          selectedFiles={selected} onSelect={(_, files) => setSelected(files)} selectionType="radio" filterType="dirs_only"
          enablePathSelection />
      </div>
    </Modal>
  );
}
