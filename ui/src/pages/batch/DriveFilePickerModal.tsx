import { useEffect, useState } from 'react';
import { Modal } from 'antd';
import type { DriveAccount, FileItem } from '../../types/drive';
import { NO_ACCOUNT } from '../../drive/accountArgs';
import { DirectoryPicker, type FilterType } from '../../drive/DirectoryPicker';

export function DriveFilePickerModal({ visible, onCancel, onConfirm, account, multiSelect = true,
  filterType = 'all', title = '选择文件', initialFiles = [], enablePathSelection = false }: {
  visible: boolean; onCancel: () => void; onConfirm: (files: FileItem[]) => void;
  // None while no account is chosen: the picker then lists as a signed-out caller would.
  account: DriveAccount | null;
  multiSelect?: boolean; filterType?: FilterType; title?: string; initialFiles?: FileItem[];
  enablePathSelection?: boolean;
}) {
  const [path, setPath] = useState('/');
  const [selected, setSelected] = useState<FileItem[]>([]);
  // Every opening starts at the root with the given entries selected.
  useEffect(() => {
    if (!visible) return;
    setPath('/');
    setSelected(initialFiles);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible]);

  return (
    <Modal title={title} open={visible} width={900} onCancel={onCancel} okText="确定" cancelText="取消"
      okButtonProps={{ disabled: selected.length === 0 && !enablePathSelection }}
      onOk={() => onConfirm(selected)} destroyOnHidden>
      <div style={{ height: 500, overflow: 'auto' }}>
        <DirectoryPicker account={account ?? NO_ACCOUNT} currentPath={path} onPathChange={setPath}
          selectedKeys={selected.map((f) => f.fs_id)} selectedFiles={selected}
          onSelect={(_, files) => setSelected(files)}
          selectionType={multiSelect ? 'checkbox' : 'radio'} filterType={filterType}
          enablePathSelection={enablePathSelection} />
      </div>
    </Modal>
  );
}
