// How a share record is shown in the list.
import type { ShareRecordItem } from './shareApi';

export const isInvalidShare = (record: ShareRecordItem) => record.status !== 0 || record.expiredType === -1;

export function shareStatus(record: ShareRecordItem): { text: string; color: 'red' | 'green' } {
  if (record.status !== 0) return { text: '已取消', color: 'red' };
  if (record.expiredType === -1) return { text: '已过期', color: 'red' };
  return { text: '正常', color: 'green' };
}

export function validityText(expiredType: number): string {
  if (expiredType === 1) return '永久';
  if (expiredType === 0) return '有效期内';
  if (expiredType === -1) return '已过期';
  return String(expiredType);
}

const two = (n: number) => String(n).padStart(2, '0');

function localMinute(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function creationTime(ctime: number): string {
  return ctime === 0 ? '-' : localMinute(ctime);
}

const DAY = 86_400;

// What a share within its period has left: the days (a day begun counts) and
// the expiry time, from expiredTime (Unix seconds); null for shares without
// a period or without a known end.
export function validityLeft(record: ShareRecordItem, nowSeconds: number): { left: string; until: string } | null {
  if (record.status !== 0 || record.expiredType !== 0 || record.expiredTime <= 0) return null;
  const seconds = record.expiredTime - nowSeconds;
  return {
    left: seconds > 0 ? `剩 ${Math.ceil(seconds / DAY)} 天` : '即将过期',
    until: `到期时间: ${localMinute(record.expiredTime)}`,
  };
}

// The folder that holds the shared item ("/" for one at the top); empty for an empty path.
export function parentFolder(path: string): string {
  const parts = path.split('/').filter(Boolean);
  if (parts.length === 0) return '';
  return `/${parts.slice(0, -1).join('/')}`;
}

// The last non-empty segment of a path; "-" for an empty path.
export function lastSegment(path: string): string {
  if (!path) return '-';
  return path.split('/').filter(Boolean).at(-1) ?? path;
}

export function shareLink(record: ShareRecordItem): string {
  return record.passwd ? `${record.shortlink}?pwd=${record.passwd}` : record.shortlink;
}

export function matchesSearch(record: ShareRecordItem, search: string): boolean {
  return !search || record.typicalPath.toLowerCase().includes(search.toLowerCase());
}
