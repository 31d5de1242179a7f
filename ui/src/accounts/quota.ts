// Sizes and usage of a drive account's quota.
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

// Sizes of 1024 TB and more stay in TB, the largest unit.
export function formatBytes(bytes: number): string {
  if (bytes === 0 || !Number.isFinite(bytes)) return '0 B';
  const power = Math.floor(Math.log(Math.abs(bytes)) / Math.log(1024));
  const index = Math.min(Math.max(power, 0), UNITS.length - 1);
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
