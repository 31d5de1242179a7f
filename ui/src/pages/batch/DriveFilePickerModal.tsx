import { useEffect, useState } from 'react';
import { Modal } from 'antd';
import type { FileItem } from '../../types/drive';
import { DirectoryPicker, type FilterType } from '../../drive/DirectoryPicker';

export function DriveFilePickerModal({ visible, onCancel, onConfirm, bduss, stoken, multiSelect = true,
  filterType = 'all', title = '选择文件', initialFiles = [], enablePathSelection = false }: {
  visible: boolean; onCancel: () => void; onConfirm: (files: FileItem[]) => void; bduss: string; stoken: string;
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
        <DirectoryPicker bduss={bduss} stoken={stoken} currentPath={path} onPathChange={setPath}
          selectedKeys={selected.map((f) => f.fs_id)} selectedFiles={selected}
          onSelect={(_, files) => setSelected(files)}
          selectionType={multiSelect ? 'checkbox' : 'radio'} filterType={filterType}
          enablePathSelection={enablePathSelection} />
      </div>
    </Modal>
  );
}
