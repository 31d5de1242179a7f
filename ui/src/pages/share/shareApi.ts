// The share commands: the account's share records and their cancelling, and
// the share monitor's configuration, snapshots, trends and comparison.
import { invoke } from '../../bridge/invoke';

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

const orNull = (value: number | undefined) => value ?? null;

export const shareApi = {
  getShareRecord: (bduss: string, stoken: string, num = 100, page = 1) =>
    invoke<ShareRecordResponse>('get_share_record', { bduss, stoken, num, page }),
  cancelShareLinks: (bduss: string, stoken: string, bdstoken: string, shareidList: number[]) =>
    invoke<ShareCancelResponse>('cancel_share_links', { bduss, stoken, bdstoken, shareidList }),
  getChartData: (accountUk: number, startTime?: number, endTime?: number, shareId?: number) =>
    invoke<ShareChartRow[]>('get_share_monitor_chart_data', {
      accountUk, startTime: orNull(startTime), endTime: orNull(endTime), shareId: orNull(shareId),
    }),
  getConfig: (accountUk: number) => invoke<ShareMonitorConfig | null>('get_share_monitor_config', { accountUk }),
  saveConfig: (config: ShareMonitorConfig) => invoke<null>('save_share_monitor_config', { config }),
  collectSnapshot: (bduss: string, stoken: string, accountUk: number) =>
    invoke<number>('collect_share_snapshot', { bduss, stoken, accountUk }),
  getAvailableDates: (accountUk: number) => invoke<string[]>('get_share_monitor_available_dates', { accountUk }),
  getGlobalTrend: (accountUk: number, startTime?: number, endTime?: number) =>
    invoke<GlobalTrendPoint[]>('get_share_monitor_global_trend', {
      accountUk, startTime: orNull(startTime), endTime: orNull(endTime),
    }),
  getComparison: (accountUk: number, dateA: string, dateB: string) =>
    invoke<ShareSnapshotComparison>('get_share_monitor_comparison', { accountUk, dateA, dateB }),
  cleanupSnapshots: (accountUk: number, keepCount: number) =>
    invoke<number>('cleanup_share_monitor_snapshots', { accountUk, keepCount }),
};
