// An announcement of the maker service as check_announcements passes it on.
export interface AnnouncementItem {
  id: number;
  title: string;
  content: string;
  type: string;
  priority: number;
  version: string | null;
  update_strategy: string | null;
  changelog: string | null;
  download_url: string | null;
  created_at: string;
  expires_at: string | null;
}

export interface TypeStyle {
  label: string;
  tagColor: string | undefined; // the widget kit's tag colour; none: its default
  listBackground: string;
}

const TYPE_STYLES: Record<string, TypeStyle> = {
  maintenance: { label: '系统维护', tagColor: 'red', listBackground: '#fee2e2' },
  update: { label: '版本更新', tagColor: 'blue', listBackground: '#dbeafe' },
  feature: { label: '新功能', tagColor: 'purple', listBackground: '#ede9fe' },
  promotion: { label: '活动', tagColor: 'orange', listBackground: '#ffedd5' },
  startup: { label: '系统公告', tagColor: 'cyan', listBackground: '#cffafe' },
};

// Unknown types show by their raw text in the default colours.
export function typeStyle(type: string): TypeStyle {
  return TYPE_STYLES[type] ?? { label: type, tagColor: undefined, listBackground: '#f3f4f6' };
}

export const isStartupNotice = (item: AnnouncementItem) => item.type === 'startup';
export const isForcedUpdate = (item: AnnouncementItem) => item.type === 'update' && item.update_strategy === 'forced';

// Sort key of created_at: later first; an unreadable date counts as oldest.
export function createdTime(item: AnnouncementItem): number {
  const time = Date.parse(item.created_at);
  return Number.isNaN(time) ? -Infinity : time;
}

export const newestFirst = (a: AnnouncementItem, b: AnnouncementItem) => createdTime(b) - createdTime(a);
