// Account information queries of a whole list go out a few at a time: twenty
// accounts must not fire all their drive requests at once.
import { baiduAccountApi } from './baiduAccountApi';
import { invalidAccountInfo } from './quota';
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';

export const ACCOUNT_QUERY_LIMIT = 3;

export async function mapWithLimit<T, R>(items: T[], limit: number, work: (item: T) => Promise<R>): Promise<R[]> {
  const results: R[] = new Array(items.length);
  let next = 0;
  async function worker() {
    while (next < items.length) {
      const index = next++;
      results[index] = await work(items[index]);
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}

// A refused query gives the invalid placeholder; the stored row is left alone.
export async function fetchAccountInfo(
  account: BaiduAccount,
  getInfo = baiduAccountApi.getBaiduAccountInfo,
): Promise<BaiduAccountInfo> {
  try {
    return await getInfo(account);
  } catch (error) {
    console.error('加载账户信息失败:', error);
    return invalidAccountInfo(account);
  }
}
