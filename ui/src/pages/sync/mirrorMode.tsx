// Mirror mode in the interface: the form's switch, which asks before it turns
// mirror mode on, and the mark of a mirroring task's target in the task list.
// A mirror run deletes what the source lacks, the user's own files included,
// so the user is told so before it can happen and can see which tasks do it.
import { App, Switch } from 'antd';
import { SwapOutlined } from '@ant-design/icons';

export const MIRROR_WARNING = '目标目录中来源没有的文件和文件夹会被删除，包括你自己放入的';

// The form item's control (Form.Item with valuePropName "checked"): turning it
// off is immediate, turning it on waits for the user's yes.
export function MirrorSwitch({ checked, onChange }: { checked?: boolean; onChange?: (on: boolean) => void }) {
  const { modal } = App.useApp();
  const turn = (on: boolean) => {
    if (!on) {
      onChange?.(false);
      return;
    }
    modal.confirm({
      title: '开启镜像同步？', content: MIRROR_WARNING, okText: '开启', cancelText: '取消',
      okButtonProps: { danger: true }, onOk: () => onChange?.(true),
    });
  };
  return <Switch checked={Boolean(checked)} onChange={turn} />;
}

// The icon of a mirroring task's target folder, in place of the folder icon,
// so that it takes no room of its own in the row; the folder's tooltip says
// what it means (MIRROR_MARK_TEXT).
export function MirrorMark() {
  return <SwapOutlined className="sync-mirror-mark" aria-label="镜像同步" role="img" />;
}

export const MIRROR_MARK_TEXT = `镜像同步：${MIRROR_WARNING}`;
