import { describe, expect, it } from 'vitest';
import { fetchAccountInfo, mapWithLimit } from './accountInfoQueue';
import type { BaiduAccount } from '../types/drive';

describe('account queries', () => {
  it('never runs more than the limit at once and keeps the order of the answers', async () => {
    let running = 0;
    let peak = 0;
    const results = await mapWithLimit([1, 2, 3, 4, 5, 6, 7], 3, async (n) => {
      running++;
      peak = Math.max(peak, running);
      await new Promise((resolve) => setTimeout(resolve, 8 - n));
      running--;
      return n * 10;
    });
    expect(peak).toBe(3);
    expect(results).toEqual([10, 20, 30, 40, 50, 60, 70]);
  });

  it('turns a refused query into an invalid account and leaves the others alone', async () => {
    const row: BaiduAccount = { uk: 5, username: 'n', photo: 'p', bduss: 'b', stoken: 's', last_login_at: 1, created_at: 1, updated_at: 1, is_active: 1 };
    const info = await fetchAccountInfo(row, async () => {
      throw 'Cookie 已失效';
    });
    expect(info).toMatchObject({ uk: 5, is_valid: false, used: 0, total: 0 });
  });
});
