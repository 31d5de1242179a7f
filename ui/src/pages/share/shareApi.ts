// The share commands: the account's share records and their cancelling, and
// the share monitor's configuration, snapshots, trends and comparison. The
// drive's commands take the account; the monitor's stored records are kept
// under the account's uk, which is all their commands take of it.
import { invoke } from '../../bridge/invoke';
import { cookies, cookiesAndToken } from '../../drive/accountArgs';
import type { DriveAccount, DriveAccountWith } from '../../types/drive';

export interface ShareRecordItem {
  shareId: number;
  shorturl: string;
  shortlink: string;
  passwd: string;
  ctime: number;
  status: number;
  typicalPath: string;
  vCnt: number;
  dCnt: number;
  tCnt: number;
  expiredType: number;
  expiredTime: number;
  fsIds: number[];
}

export interface ShareRecordResponse { errno: number; count: number; list: ShareRecordItem[]; nextpage: number }
export interface ShareCancelResponse { errno: number }

export interface ShareMonitorConfig { account_uk: number; enabled: boolean; interval_seconds: number }

export interface ShareSnapshotEntry {
  share_id: number;
  shorturl: string;
  typical_path: string;
  status: number;
  expired_type: number;
  v_cnt: number;
  d_cnt: number;
  t_cnt: number;
}

export interface ShareMetricsDelta {
  share_id: number;
  shorturl: string;
  typical_path: string;
  v_cnt_delta: number;
  d_cnt_delta: number;
  t_cnt_delta: number;
}

export interface GlobalTrendPoint { time: number; total_v_cnt: number; total_d_cnt: number; total_t_cnt: number }

export interface ShareSnapshotComparison {
  time_a: number;
  time_b: number;
  entries_a: ShareSnapshotEntry[];
  entries_b: ShareSnapshotEntry[];
  deltas: ShareMetricsDelta[];
  global_a: GlobalTrendPoint;
  global_b: GlobalTrendPoint;
  global_delta: GlobalTrendPoint;
}

// One chart row: a snapshot's time and the share's entry in it.
export type ShareChartRow = [number, ShareSnapshotEntry];

// Bounds of a monitor read, in seconds since the epoch; an absent bound leaves that side open.
export interface TimeRange { startTime?: number; endTime?: number }

const orNull = (value: number | undefined) => value ?? null;

export const shareApi = {
  getShareRecord: (account: DriveAccount, { num = 100, page = 1 }: { num?: number; page?: number } = {}) =>
    invoke<ShareRecordResponse>('get_share_record', { ...cookies(account), num, page }),
  cancelShareLinks: (account: DriveAccountWith<'bdstoken'>, { shareidList }: { shareidList: number[] }) =>
    invoke<ShareCancelResponse>('cancel_share_links', { ...cookiesAndToken(account), shareidList }),
  getChartData: (accountUk: number, { startTime, endTime, shareId }: TimeRange & { shareId?: number } = {}) =>
    invoke<ShareChartRow[]>('get_share_monitor_chart_data', {
      accountUk, startTime: orNull(startTime), endTime: orNull(endTime), shareId: orNull(shareId),
    }),
  getConfig: (accountUk: number) => invoke<ShareMonitorConfig | null>('get_share_monitor_config', { accountUk }),
  saveConfig: (config: ShareMonitorConfig) => invoke<null>('save_share_monitor_config', { config }),
  collectSnapshot: (account: DriveAccountWith<'uk'>) =>
    invoke<number>('collect_share_snapshot', { ...cookies(account), accountUk: account.uk }),
  getAvailableDates: (accountUk: number) => invoke<string[]>('get_share_monitor_available_dates', { accountUk }),
  getGlobalTrend: (accountUk: number, { startTime, endTime }: TimeRange = {}) =>
    invoke<GlobalTrendPoint[]>('get_share_monitor_global_trend', {
      accountUk, startTime: orNull(startTime), endTime: orNull(endTime),
    }),
  getComparison: (accountUk: number, { dateA, dateB }: { dateA: string; dateB: string }) =>
    invoke<ShareSnapshotComparison>('get_share_monitor_comparison', { accountUk, dateA, dateB }),
  cleanupSnapshots: (accountUk: number, { keepCount }: { keepCount: number }) =>
    invoke<number>('cleanup_share_monitor_snapshots', { accountUk, keepCount }),
};
