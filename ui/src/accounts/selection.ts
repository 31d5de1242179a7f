// Which account stays current when the list of active accounts is read again.
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';

// The current account stays while it is still listed (with its fresh row);
// otherwise the newest one takes over, or none.
export function chooseCurrent(current: BaiduAccount | null, list: BaiduAccount[]): BaiduAccount | null {
  const kept = current ? list.find((account) => account.uk === current.uk) : undefined;
  return kept ?? list[0] ?? null;
}

// Whether `next` must be made current in place of `current`: another account,
// or the same one whose row a new sign-in replaced (new cookies, name or picture).
export function currentChanged(current: BaiduAccount | null, next: BaiduAccount | null): boolean {
  if (!current || !next) return current !== next;
  return current.uk !== next.uk || !sameCookies(current, next)
    || current.username !== next.username || current.photo !== next.photo;
}

export const sameCookies = (a: BaiduAccount, b: BaiduAccount) => a.bduss === b.bduss && a.stoken === b.stoken;

// Entries of accounts that left the list are kept; the map only gains and replaces.
export function mergeInfos(map: Map<number, BaiduAccountInfo>, infos: BaiduAccountInfo[], uks: number[]): Map<number, BaiduAccountInfo> {
  const next = new Map(map);
  uks.forEach((uk, index) => next.set(uk, infos[index]));
  return next;
}

export const LOW_SPACE_PERCENT = 90;

export type AccountStatus = { text: string; color: string };

export function accountStatus(info: BaiduAccountInfo | undefined): AccountStatus {
  if (!info) return { text: '检测中', color: '#999' };
  return info.is_valid ? { text: '已登录', color: '#16a34a' } : { text: '已失效', color: '#ef4444' };
}
