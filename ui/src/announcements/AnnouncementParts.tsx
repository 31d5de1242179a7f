// Pieces the pop-up and the detail dialog share: the title line and the body.
import { Tag } from 'antd';
import { MarkdownText } from './MarkdownText';
import { typeStyle, type AnnouncementItem } from './types';

// A title such as "新版本 v9.9.9" already names its version; it is not shown twice.
function titleNamesVersion(item: AnnouncementItem): boolean {
  const version = item.version?.replace(/^v/i, '');
  return !!version && new RegExp(`(^|[^0-9.])v?${version.replace(/\./g, '\\.')}($|[^0-9.])`, 'i').test(item.title);
}

export function AnnouncementTitle({ item }: { item: AnnouncementItem }) {
  const style = typeStyle(item.type);
  return (
    <span className="announcement-title">
      <Tag color={style.tagColor}>{style.label}</Tag>
      <strong>{item.title}</strong>
      {item.version && !titleNamesVersion(item) && <span className="announcement-title__version">v{item.version}</span>}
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
