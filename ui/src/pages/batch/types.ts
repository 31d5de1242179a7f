// Records the batch commands and events hand to the page.
export interface TaskLog {
  task_id: string;
  timestamp: number;
  level: string;
  message: string;
  file_path?: string; // the drive path the line is about, when there is one
}

export interface BatchProgress {
  task_id: string;
  total: number;
  total_files: number;
  total_dirs: number;
  processed: number;
  success: number;
  errors: number;
  skipped: number;
  // Written, but the drive's answer was lost and no check settled it.
  unconfirmed?: number;
  current_batch: number;
  total_batches: number;
  started_at: number;
}

export interface TaskStatusEvent {
  task_id: string;
  status: string;
  // The text that ended a task that did not succeed.
  error?: string;
}

export interface FileConflict {
  [key: string]: unknown;
}

export interface TaskExecutionHistory {
  id: number | null;
  task_id: string;
  task_type: string;
  operation_type: string;
  status: string;
  config_json: string;
  result_json: string | null;
  error_message: string | null;
  created_at: number;
  finished_at: number | null;
  duration_ms: number | null;
}

export interface BatchOptions {
  recursive: boolean;
  file_types?: string[];
  target_type: string;
}

export type OperationType =
  | 'copy' | 'move' | 'rename' | 'transfer_save' | 'smart_link' | 'insert_ads' | 'clean_ads' | 'share';

// What a clean-ads run would delete, as the scan found it: a folder stands for everything in it.
export interface CleanAdsMatch { path: string; is_dir: boolean }
export interface CleanAdsScan { matches: CleanAdsMatch[]; scanned_folders: number; failed_folders: number }
