// One method per sync command. Top-level keys are camelCase; an absent
// optional value goes out as null. The drive's listings take the account and
// their command's named fields.
import { invoke } from '../../bridge/invoke';
import { cookies, cookiesAndToken } from '../../drive/accountArgs';
import type { DriveAccount, DriveAccountWith } from '../../types/drive';
import type {
  BaiduSyncDashboardStats, BaiduSyncTask, CreateBaiduSyncTaskInput, FriendFileListResponse, FriendListResponse,
  FriendSessionListResponse, GroupFileListResponse, GroupLibraryResponse, GroupListResponse, ShareListResponse,
  SyncExecutionLog, SyncFileRecord, SyncLogLine,
} from './types';

type Maybe<T> = T | null | undefined;
const orNull = <T,>(value: Maybe<T>): T | null => value ?? null;

export const baiduSyncApi = {
  createBaiduSyncTask: (input: CreateBaiduSyncTaskInput) => invoke<string>('create_baidu_sync_task', { input }),
  listBaiduSyncTasks: (syncType?: Maybe<string>) =>
    invoke<BaiduSyncTask[]>('list_baidu_sync_tasks', { syncType: orNull(syncType) }),
  getBaiduSyncTask: (id: string) => invoke<BaiduSyncTask | null>('get_baidu_sync_task', { id }),
  updateBaiduSyncTask: (task: BaiduSyncTask) => invoke<null>('update_baidu_sync_task', { task }),
  deleteBaiduSyncTask: (id: string) => invoke<null>('delete_baidu_sync_task', { id }),
  stopBaiduSyncTask: (id: string) => invoke<null>('stop_baidu_sync_task', { id }),
  enableBaiduSyncTask: (id: string) => invoke<null>('enable_baidu_sync_task', { id }),
  duplicateBaiduSyncTask: (id: string) => invoke<string>('duplicate_baidu_sync_task', { id }),
  updateBaiduSyncTaskOrder: (ids: string[]) => invoke<null>('update_baidu_sync_task_order', { ids }),
  runBaiduSyncTaskNow: (id: string) => invoke<string>('run_baidu_sync_task_now', { id }),
  listBaiduSyncExecutionLogs: (taskId: string, limit?: Maybe<number>, startTime?: Maybe<number>,
    endTime?: Maybe<number>) =>
    invoke<SyncExecutionLog[]>('list_baidu_sync_execution_logs', {
      taskId, limit: orNull(limit), startTime: orNull(startTime), endTime: orNull(endTime),
    }),
  // One page of a run's records that pass the filters, which the back end applies, and how many pass.
  listBaiduSyncFileRecordsPage: (executionId: string, query: FileRecordQuery) =>
    invoke<{ total: number; records: SyncFileRecord[] }>('list_baidu_sync_file_records', { executionId, ...query }),
  getBaiduSyncDashboardStats: (startTime: number, endTime: number, granularity: 'hour' | 'day') =>
    invoke<BaiduSyncDashboardStats>('get_baidu_sync_dashboard_stats', { startTime, endTime, granularity }),
  getBaiduSyncTaskLogs: (taskId: string, limit?: Maybe<number>) =>
    invoke<SyncLogLine[]>('get_baidu_sync_task_logs', { taskId, limit: orNull(limit) }),
  clearBaiduSyncTaskLogs: (taskId: string) => invoke<null>('clear_baidu_sync_task_logs', { taskId }),

  listBaiduFriends: (account: DriveAccount, { start, limit }: ListWindow) =>
    invoke<FriendListResponse>('list_baidu_friends', { ...cookies(account), start, limit }),
  listBaiduFriendSessions: (account: DriveAccount, { toUk }: { toUk: number }) =>
    invoke<FriendSessionListResponse>('list_baidu_friend_sessions', { ...cookies(account), toUk }),
  listBaiduFriendFiles: (account: DriveAccount, { fromUk, toUk, msgId, fsId, page, num }: FriendFolderPage) =>
    invoke<FriendFileListResponse>('list_baidu_friend_files_cmd',
      { ...cookies(account), fromUk, toUk, msgId, fsId, page, num }),
  listBaiduGroups: (account: DriveAccount, { start, limit }: ListWindow) =>
    invoke<GroupListResponse>('list_baidu_groups', { ...cookies(account), start, limit }),
  listBaiduGroupLibraries: (account: DriveAccount, { gid, limit }: { gid: string; limit: number }) =>
    invoke<GroupLibraryResponse>('list_baidu_group_libraries', { ...cookies(account), gid, limit }),
  listBaiduGroupFiles: (account: DriveAccount, { fromUk, msgId, gid, fsId, page, num }: GroupFolderPage) =>
    invoke<GroupFileListResponse>('list_baidu_group_files_cmd',
      { ...cookies(account), fromUk, msgId, gid, fsId, page, num }),
};

// A window of a friend or group list: `limit` entries from `start`.
export interface ListWindow { start: number; limit: number }

// One page of a folder shared in a friend's message.
export interface FriendFolderPage { fromUk: number; toUk: number; msgId: string; fsId: string; page: number; num: number }

// One page of a folder shared in a group's message.
export interface GroupFolderPage { fromUk: number; msgId: string; gid: string; fsId: string; page: number; num: number }

// A folder of a share link. The root is listed by the link alone; a deeper
// folder needs the share's id and its owner's uk, which the root answers.
export interface ShareFolderQuery {
  sekey: string;
  surl: string;
  dir?: Maybe<string>;
  shareid?: Maybe<number>;
  uk?: Maybe<number>;
}

export const shareSourceApi = {
  // The link's key, kept by the back end under the account's uk.
  getSekeyCached: (account: DriveAccountWith<'bdstoken' | 'uk'>, { surl, pwd }: { surl: string; pwd: string }) =>
    invoke<string>('get_baidu_share_sekey_cached', { ...cookiesAndToken(account), surl, pwd, accountUk: account.uk }),
  listShareFiles: (account: DriveAccountWith<'bdstoken'>, { sekey, surl, dir, shareid, uk }: ShareFolderQuery) =>
    invoke<ShareListResponse>('list_baidu_share_files', {
      ...cookiesAndToken(account), sekey, surl, dir: orNull(dir), shareid: orNull(shareid), uk: orNull(uk),
    }),
};

export interface FileRecordQuery {
  offset: number;
  limit: number;
  path?: string;
  statuses?: string[];
  operations?: string[];
  directories?: boolean;
  startTime?: number;
  endTime?: number;
  newestFirst?: boolean;
}
