export interface DataPathInfo {
  current_path: string;
  default_path: string;
  is_custom: boolean;
}

export interface TableInfo {
  name: string;
  display_name: string;
  rows: number;
  size: number;
}

export interface StorageInfo {
  total_size: number;
  db_size: number;
  log_size: number;
  task_log_size: number;
  system_log_size: number;
  tables: TableInfo[];
}

export interface CleanupResult {
  total_deleted: number;
  task_logs_deleted: number;
  history_deleted: number;
  sync_logs_deleted: number;
  sync_files_deleted: number;
}

export interface RateLimitEntry {
  name: string;
  group: string;
  rate: number;
  capacity: number;
  concurrency: number;
}

export interface BatchConfig {
  batch_operations: {
    batch_size: number;
    request_interval: number;
    polling_interval: number;
  };
  api_rate_limit: {
    default: RateLimitEntry;
    paths: Record<string, RateLimitEntry>;
  };
}
