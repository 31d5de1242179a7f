// Unread announcements one after another as dialogs: start-up notices first,
// then forced updates, then the rest. The queue is rebuilt when the list
// changes, not when a mark does; a dismissed notice leaves it by its id, so a
// rebuild while it was shown neither drops another notice nor shows it again.
// The pop-ups wait while the crash report is open.
import { useEffect, useState } from 'react';
import { Button, Modal } from 'antd';
import { useAnnouncements } from './AnnouncementProvider';
import { AnnouncementTitle, ChangelogBox } from './AnnouncementParts';
import { buildPopupQueue } from './popupQueue';
import { MarkdownText } from './MarkdownText';
import { isForcedUpdate, isStartupNotice, type AnnouncementItem } from './types';
import { useDialogTurn } from './useDialogTurn';

export function AnnouncementPopup() {
  const { announcements, isRead, markAsRead, performUpdate } = useAnnouncements();
  const [queue, setQueue] = useState<AnnouncementItem[]>([]);
  const [shown, setShown] = useState<AnnouncementItem | null>(null);

  useEffect(() => {
    setQueue(buildPopupQueue(announcements, isRead));
    // Read marks on their own do not rebuild the queue.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [announcements]);

  useEffect(() => {
    if (!shown && queue.length > 0) setShown(queue[0]);
  }, [shown, queue]);

  const myTurn = useDialogTurn('announcements', shown !== null || queue.length > 0);
  if (!shown || !myTurn) return null;

  const dismiss = () => {
    markAsRead(shown.id, shown.type);
    setQueue((current) => current.filter((item) => item.id !== shown.id));
    setShown(null);
  };
  const updateNow = () => {
    const url = shown.download_url;
    dismiss();
    void performUpdate(url);
  };

  const startup = isStartupNotice(shown);
  const forced = isForcedUpdate(shown);
  const update = shown.type === 'update';
  const closable = !startup && !forced;
  let footer;
  if (startup) {
    footer = [<Button key="ok" type="primary" onClick={dismiss}>确认</Button>];
  } else if (forced) {
    footer = [<Button key="update" type="primary" onClick={updateNow}>立即更新</Button>];
  } else if (update) {
    footer = [
      <Button key="later" onClick={dismiss}>稍后提醒</Button>,
      <Button key="update" type="primary" onClick={updateNow}>立即更新</Button>,
    ];
  } else {
    footer = [
      <Button key="close" onClick={dismiss}>关闭</Button>,
      <Button key="ok" type="primary" onClick={dismiss}>确认</Button>,
    ];
  }

  return (
    <Modal
      open
      centered
      width={520}
      title={<AnnouncementTitle item={shown} />}
      footer={footer}
      closable={closable}
      maskClosable={closable}
      keyboard={closable}
      onCancel={closable ? dismiss : undefined}
      styles={{ body: { maxHeight: '60vh', overflowY: 'auto' } }}
      className="announcement-popup"
    >
      <MarkdownText>{shown.content}</MarkdownText>
      {update && shown.changelog && <ChangelogBox changelog={shown.changelog} />}
    </Modal>
  );
}
