// Picks the folder of the account's own drive that a task writes into.
import { useEffect, useState } from 'react';
import { Modal } from 'antd';
import type { FileItem } from '../../../types/drive';
import { DriveFolderBrowser } from '../../batch/DriveFolderBrowser';
import { SelectionLine } from './selectionLine';

export function TargetFolderDialog({ visible, onCancel, onConfirm, bduss, stoken, title = '选择目标文件夹',
  initialPath = '/' }: {
  visible: boolean; onCancel: () => void; onConfirm: (path: string) => void; bduss: string; stoken: string;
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
      <SelectionLine count={selected.length} />
      <div className="sync-dialog-body">
        <DriveFolderBrowser bduss={bduss} stoken={stoken} currentPath={path}
          onPathChange={(next) => { setPath(next); setSelected([]); }}
          selectedFiles={selected} onSelect={(_, files) => setSelected(files)} selectionType="radio" filterType="dirs_only" />
      </div>
    </Modal>
  );
}
