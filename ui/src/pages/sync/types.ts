// The sync records as the back end writes them (snake_case keys), and the
// friend, group and share listings the pickers read.

export type SyncType = 'share' | 'friend' | 'group';

export interface BaiduSyncTask {
  id: string;
  name: string;
  sync_type: string;
  enabled: boolean;
  status: string;
  source_config: string;
  source_selected_dirs: string;
  target_path: string;
  account_uk: number;
  schedule_type: string;
  interval_seconds: number | null;
  cron_expression: string | null;
  sync_rules: string | null;
  full_sync: boolean;
  page_size: number;
  transfer_batch_size: number;
  max_concurrent_dirs: number;
  created_after_days: number | null;
  last_run_at: number | null;
  next_run_at: number | null;
  total_runs: number;
  total_files_synced: number;
  last_execution_status: string | null;
  last_error_message: string | null;
  sort_order: number;
  created_at: number;
  updated_at: number;
}

// What the form sends to create a task. Keys with no value are left out.
export interface CreateBaiduSyncTaskInput {
  name: string;
  sync_type: string;
  source_config: string;
  source_selected_dirs: string[];
  target_path: string;
  account_uk: number;
  schedule_type: string;
  interval_seconds?: number;
  cron_expression?: string;
  sync_rules?: string;
  full_sync?: boolean;
  created_after_days?: number;
}

export type RuleType = 'exclude' | 'rename' | 'delete';
export type RuleTarget = 'file' | 'directory' | 'both';
export type MatchMode = 'glob' | 'regex' | 'exact' | 'contains';

export type RuleAction =
  | { type: 'replace'; replacement: string }
  | { type: 'prefix'; text: string }
  | { type: 'suffix'; text: string }
  | { type: 'remove' }
  | { type: 'delete' };

export interface SyncRule {
  id: string;
  enabled: boolean;
  rule_type: RuleType;
  target: RuleTarget;
  match_mode: MatchMode;
  pattern: string;
  action?: RuleAction | null;
  description?: string | null;
}

// One live or stored log line of a run.
export interface SyncLogLine {
  task_id: string;
  timestamp: number;
  level: string;
  message: string;
}

export interface SyncExecutionLog {
  id: string;
  task_id: string;
  sync_type: string;
  started_at: number;
  finished_at: number | null;
  status: string;
  files_new: number;
  files_skipped: number;
  files_deleted: number;
  files_failed: number;
  files_renamed: number;
  // Written, but the drive's answer was lost: the next run settles them.
  // Absent from rows stored before it was kept.
  files_unconfirmed?: number;
  error_message: string | null;
  duration_ms: number | null;
  api_calls_count: number | null;
  api_avg_response_ms: number | null;
  retry_count: number | null;
  rate_limit_waits_count: number | null;
  rate_limit_wait_ms: number | null;
  peak_memory_mb: number | null;
  concurrent_dirs_avg: number | null;
  list_files_ms: number | null;
  md5_dedup_ms: number | null;
  transfer_ms: number | null;
  rename_ms: number | null;
  delete_ms: number | null;
  mirror_sync_ms: number | null;
}

export interface SyncFileRecord {
  id: number;
  execution_id: string;
  task_id: string;
  sync_type: string;
  filename: string;
  new_name: string | null;
  md5: string | null;
  file_size: number;
  source_path: string | null;
  target_path: string | null;
  status: string;
  error_message: string | null;
  synced_at: number;
  is_directory: boolean | null;
  operation_type: string | null;
  operation_time: number | null;
  netdisk_path: string | null;
}

export interface BaiduSyncDailyStat {
  date: string;
  exec_count: number;
  total_new: number;
  total_skipped: number;
  total_deleted: number;
  total_failed: number;
  total_renamed: number;
  avg_duration_ms: number | null;
}

export interface BaiduSyncDashboardStats {
  total_tasks: number;
  active_tasks: number;
  total_files_synced: number;
  total_runs: number;
  recent_logs: SyncExecutionLog[];
  daily_stats: BaiduSyncDailyStat[];
  status_counts: Record<string, number>;
}

// -- sources --

export interface BaiduFriend {
  uk: number;
  uname: string;
  remark: string;
  isFriend?: number;
  avatar_url: string | null;
  nick_name?: string | null;
}

export interface BaiduGroupPhoto {
  uk?: number;
  uname: string;
  photo: string;
}

export interface BaiduGroup {
  gid: string;
  gnum?: string;
  name: string;
  uk?: number;
  uname?: string;
  avatar_url?: string | null;
  group_remark?: string | null;
  photoinfo?: BaiduGroupPhoto[];
}

// A file or folder of a friend's message or a group library.
export interface SharedFileEntry {
  fs_id: string;
  server_filename: string;
  isdir: number;
  path: string;
  md5?: string | null;
  size: number;
}

export interface FriendSession {
  msg_id: string;
  from_uk: number;
  to_uk: number;
  from_uname: string;
  to_uname: string;
  filelist: { list: SharedFileEntry[]; total: number };
}

export interface GroupLibrary {
  msg_id: string;
  group_id: string;
  uk: number;
  uname: string;
  nick_name: string | null;
  avatar_url: string | null;
  file_list: SharedFileEntry[];
}

export interface FriendListResponse { errno: number; records: BaiduFriend[]; has_more: number }
export interface FriendSessionListResponse {
  errno: number;
  records: { list: FriendSession[]; has_more: number; cursor: string };
}
export interface FriendFileListResponse { errno: number; records: SharedFileEntry[]; has_more: number }
export interface GroupListResponse { errno: number; records: BaiduGroup[]; count: number }
export interface GroupLibraryResponse {
  errno: number;
  records: { msg_count: number; msg_list: GroupLibrary[] };
  has_more: number;
}
export interface GroupFileListResponse { errno: number; records: SharedFileEntry[]; has_more: number }

// The selections stored in a friend or group task's source configuration.
export interface FriendDirectorySelection {
  msg_id: string;
  fs_id: string;
  path: string;
  server_filename: string;
  from_uk: number;
  to_uk: number;
}

export interface GroupDirectorySelection {
  gid: string;
  msg_id: string;
  fs_id: string;
  path: string;
  server_filename: string;
  from_uk: number;
}

export interface ShareFileEntry {
  fs_id: string;
  server_filename: string;
  isdir: string;
  path: string;
  size: string;
  md5?: string;
  server_ctime?: number;
}

export interface ShareListResponse {
  errno: number;
  share_id: number;
  uk: number;
  title: string;
  list: ShareFileEntry[];
}

// A share link as the link parser gives it.
export interface ParsedShareLink {
  surl: string;
  pwd: string;
  raw_url: string;
}
