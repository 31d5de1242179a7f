// One method per sync command. Top-level keys are camelCase; an absent
// optional value goes out as null.
import { invoke } from '../../bridge/invoke';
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

  listBaiduFriends: (bduss: string, stoken: string, start: number, limit: number) =>
    invoke<FriendListResponse>('list_baidu_friends', { bduss, stoken, start, limit }),
  listBaiduFriendSessions: (bduss: string, stoken: string, toUk: number) =>
    invoke<FriendSessionListResponse>('list_baidu_friend_sessions', { bduss, stoken, toUk }),
  listBaiduFriendFiles: (bduss: string, stoken: string, fromUk: number, toUk: number, msgId: string, fsId: string,
    page: number, num: number) =>
    invoke<FriendFileListResponse>('list_baidu_friend_files_cmd', { bduss, stoken, fromUk, toUk, msgId, fsId, page, num }),
  listBaiduGroups: (bduss: string, stoken: string, start: number, limit: number) =>
    invoke<GroupListResponse>('list_baidu_groups', { bduss, stoken, start, limit }),
  listBaiduGroupLibraries: (bduss: string, stoken: string, gid: string, limit: number) =>
    invoke<GroupLibraryResponse>('list_baidu_group_libraries', { bduss, stoken, gid, limit }),
  listBaiduGroupFiles: (bduss: string, stoken: string, fromUk: number, msgId: string, gid: string, fsId: string,
    page: number, num: number) =>
    invoke<GroupFileListResponse>('list_baidu_group_files_cmd', { bduss, stoken, fromUk, msgId, gid, fsId, page, num }),
};

export const getBdstoken = (bduss: string, stoken: string) => invoke<string>('get_bdstoken', { bduss, stoken });

export interface ShareListRequest {
  bduss: string;
  stoken: string;
  bdstoken: string;
  sekey: string;
  surl: string;
  dir?: Maybe<string>;
  shareid?: Maybe<number>;
  uk?: Maybe<number>;
}

export const shareSourceApi = {
  getSekeyCached: (bduss: string, stoken: string, bdstoken: string, surl: string, pwd: string, accountUk: number) =>
    invoke<string>('get_baidu_share_sekey_cached', { bduss, stoken, bdstoken, surl, pwd, accountUk }),
  listShareFiles: ({ dir, shareid, uk, ...rest }: ShareListRequest) =>
    invoke<ShareListResponse>('list_baidu_share_files', {
      ...rest, dir: orNull(dir), shareid: orNull(shareid), uk: orNull(uk),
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
