// One announcement in full, opened from the notification centre.
import { Button, Modal } from 'antd';
import { AnnouncementTitle, ChangelogBox } from './AnnouncementParts';
import { MarkdownText } from './MarkdownText';
import type { AnnouncementItem } from './types';

function localDateTime(text: string): string {
  const time = Date.parse(text);
  return Number.isNaN(time) ? text : new Date(time).toLocaleString();
}

export function AnnouncementDetailDialog({
  item,
  onClose,
  onUpdate,
}: {
  item: AnnouncementItem | null;
  onClose: () => void;
  onUpdate: (downloadUrl: string | null) => void;
}) {
  if (!item) return null;
  const footer = [<Button key="close" onClick={onClose}>关闭</Button>];
  if (item.type === 'update') {
    footer.push(
      <Button
        key="update"
        type="primary"
        onClick={() => {
          onClose();
          onUpdate(item.download_url);
        }}
      >
        立即更新
      </Button>,
    );
  }
  return (
    <Modal
      open
      width={640}
      title={<AnnouncementTitle item={item} />}
      footer={footer}
      closable={false}
      maskClosable={false}
      // Reading an item is never forced: Escape closes it as 关闭 does.
      keyboard
      onCancel={onClose}
      styles={{ body: { maxHeight: '70vh', overflowY: 'auto', padding: '20px 24px' } }}
      className="announcement-detail"
    >
      <div className="announcement-detail__time">{localDateTime(item.created_at)}</div>
      <MarkdownText>{item.content}</MarkdownText>
      {item.changelog && <ChangelogBox changelog={item.changelog} />}
    </Modal>
  );
}
