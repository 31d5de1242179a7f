// Where no native folder chooser exists (a browser tab), the folder is typed in.
// A refused folder keeps the dialog open with the typed path and the reason under it.
import { useState } from 'react';
import { Form, Input, Modal } from 'antd';
import { folderPathProblem } from './folderPathProblem';
import { useBusy } from '../../common/useBusy';

export function FolderPathModal({
  initialPath,
  onChoose,
  onCancel,
}: {
  initialPath: string;
  // Answers the reason the folder was refused, or null once it is taken.
  onChoose: (path: string) => Promise<string | null>;
  onCancel: () => void;
}) {
  const [path, setPath] = useState(initialPath);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, whileBusy] = useBusy();
  const chosen = path.trim();

  const submit = async () => {
    if (!chosen || busy) return;
    const local = folderPathProblem(chosen);
    if (local) {
      setProblem(local);
      return;
    }
    await whileBusy(async () => {
      setProblem(await onChoose(chosen));
    });
  };

  return (
    <Modal
      open
      title="选择数据存储目录"
      okText="确认"
      cancelText="取消"
      okButtonProps={{ disabled: chosen === '' }}
      confirmLoading={busy}
      onOk={submit}
      onCancel={onCancel}
      destroyOnHidden
    >
      <Form.Item validateStatus={problem ? 'error' : undefined} help={problem ?? undefined} style={{ marginBottom: 0 }}>
        <Input
          autoFocus
          value={path}
          onChange={(e) => {
            setPath(e.target.value);
            setProblem(null);
          }}
          onPressEnter={submit}
          style={{ fontFamily: 'var(--font-mono)' }}
          aria-label="数据存储目录"
        />
      </Form.Item>
    </Modal>
  );
}
