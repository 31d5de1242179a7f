// Sizes and usage of a drive account's quota.
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';
import { sizeText } from '../common/sizeText';

// Sizes of 1024 TB and more stay in TB, the largest unit.
export const formatBytes = (bytes: number): string => sizeText(bytes);

export function usagePercent(info: BaiduAccountInfo): number {
  return info.total > 0 ? Math.round((info.used / info.total) * 100) : 0;
}

// What an account shows when the drive would not answer for its cookies.
export function invalidAccountInfo(account: BaiduAccount): BaiduAccountInfo {
  return {
    uk: account.uk,
    username: account.username,
    photo: account.photo,
    bduss: account.bduss,
    stoken: account.stoken,
    is_vip: 0,
    is_svip: 0,
    used: 0,
    total: 0,
    is_valid: false,
  };
}
