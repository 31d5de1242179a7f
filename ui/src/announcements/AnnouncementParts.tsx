// Pieces the pop-up and the detail dialog share: the title line and the body.
import { Tag } from 'antd';
import { MarkdownText } from './MarkdownText';
import { typeStyle, type AnnouncementItem } from './types';

export function AnnouncementTitle({ item }: { item: AnnouncementItem }) {
  const style = typeStyle(item.type);
  return (
    <span className="announcement-title">
      <Tag color={style.tagColor}>{style.label}</Tag>
      <strong>{item.title}</strong>
      {item.version && <span className="announcement-title__version">v{item.version}</span>}
    </span>
  );
}

export function ChangelogBox({ changelog }: { changelog: string }) {
  return (
    <div className="announcement-changelog">
      <div className="announcement-changelog__heading">更新日志</div>
      <MarkdownText>{changelog}</MarkdownText>
    </div>
  );
}
