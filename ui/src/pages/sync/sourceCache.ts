// The friend and group lists of an account, kept in the page's local storage
// and shown at once; a list older than an hour is refreshed behind it.

export const CACHE_FRESH_MS = 3_600_000;

export interface CachedList<T> {
  data: T[];
  timestamp: number;
  accountUk: number;
}

export const friendCacheKey = (uk: number) => `baidu_friends_${uk}`;
export const groupCacheKey = (uk: number) => `baidu_groups_${uk}`;

export function isFresh(entry: Pick<CachedList<unknown>, 'timestamp'>, nowMs: number): boolean {
  return nowMs - entry.timestamp < CACHE_FRESH_MS;
}

export function readCache<T>(key: string): CachedList<T> | null {
  try {
    const text = localStorage.getItem(key);
    if (!text) return null;
    const entry = JSON.parse(text) as CachedList<T>;
    return Array.isArray(entry?.data) && typeof entry.timestamp === 'number' ? entry : null;
  } catch (error) {
    console.error('读取缓存失败:', error);
    return null;
  }
}

export function writeCache<T>(key: string, data: T[], accountUk: number, nowMs = Date.now()): void {
  try {
    localStorage.setItem(key, JSON.stringify({ data, timestamp: nowMs, accountUk }));
  } catch (error) {
    console.error('写入缓存失败:', error);
  }
}

export function dropCache(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch (error) {
    console.error('清除缓存失败:', error);
  }
}
