// Where no native folder chooser exists (a browser tab), the folder is typed in.
import { useState } from 'react';
import { Input, Modal } from 'antd';

export function FolderPathModal({
  initialPath,
  onChoose,
  onCancel,
}: {
  initialPath: string;
  onChoose: (path: string) => void;
  onCancel: () => void;
}) {
  const [path, setPath] = useState(initialPath);
  const chosen = path.trim();
  return (
    <Modal
      open
      title="选择数据存储目录"
      okText="确认"
      cancelText="取消"
      okButtonProps={{ disabled: chosen === '' }}
      onOk={() => onChoose(chosen)}
      onCancel={onCancel}
      destroyOnHidden
    >
      <Input
        autoFocus
        value={path}
        onChange={(e) => setPath(e.target.value)}
        onPressEnter={() => chosen && onChoose(chosen)}
        style={{ fontFamily: 'var(--font-mono)' }}
        aria-label="数据存储目录"
      />
    </Modal>
  );
}
