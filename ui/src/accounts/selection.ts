// Which account stays current when the list of active accounts is read again.
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';

// The current account stays while it is still listed (with its fresh row);
// at a start, the one last chosen here; otherwise the newest one, or none.
export function chooseCurrent(
  current: BaiduAccount | null,
  list: BaiduAccount[],
  remembered: number | null = null,
): BaiduAccount | null {
  const wanted = current?.uk ?? remembered;
  const kept = wanted !== null ? list.find((account) => account.uk === wanted) : undefined;
  return kept ?? list[0] ?? null;
}

// The last chosen account outlives a reload and a restart: the page's origin
// (a fixed port) keeps its storage. Storage refused just means no memory.
const CHOSEN_ACCOUNT_KEY = 'chosen_account_uk';

export function rememberedAccount(): number | null {
  try {
    const uk = Number(localStorage.getItem(CHOSEN_ACCOUNT_KEY) ?? NaN);
    return Number.isSafeInteger(uk) ? uk : null;
  } catch {
    return null;
  }
}

export function rememberAccount(uk: number): void {
  try {
    localStorage.setItem(CHOSEN_ACCOUNT_KEY, String(uk));
  } catch {
    // Not remembered: the next start takes the newest account.
  }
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
