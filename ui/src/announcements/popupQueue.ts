// Which announcements pop up, in which order, and which one the title bar
// offers as the update.
import { createdTime, isForcedUpdate, isStartupNotice, type AnnouncementItem } from './types';

function popupGroup(item: AnnouncementItem): number {
  if (isStartupNotice(item)) return 0;
  if (isForcedUpdate(item)) return 1;
  return 2;
}

// Unread start-up notices, and other unread announcements of priority 1 or
// more: start-up notices first, then forced updates, then the rest; within a
// group higher priority, then later creation first.
export function buildPopupQueue(items: AnnouncementItem[], isRead: (id: number) => boolean): AnnouncementItem[] {
  return items
    .filter((item) => !isRead(item.id) && (isStartupNotice(item) || item.priority >= 1))
    .sort((a, b) => popupGroup(a) - popupGroup(b) || b.priority - a.priority || createdTime(b) - createdTime(a));
}

// The "update" announcement of highest priority, the latest on a tie; read marks play no part.
export function pickUpdateAnnouncement(items: AnnouncementItem[]): AnnouncementItem | null {
  let best: AnnouncementItem | null = null;
  for (const item of items) {
    if (item.type !== 'update') continue;
    if (!best || item.priority > best.priority || (item.priority === best.priority && createdTime(item) > createdTime(best))) {
      best = item;
    }
  }
  return best;
}

export const badgeText = (count: number) => (count > 99 ? '99+' : String(count));
