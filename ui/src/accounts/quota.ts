// Sizes and usage of a drive account's quota.
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(bytes: number): string {
  if (bytes === 0) return '0 B';
  const index = Math.floor(Math.log(bytes) / Math.log(1024));
  return `${(bytes / 1024 ** index).toFixed(2)} ${UNITS[index]}`;
}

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
