/*
 * Holds the SQL batches that the migration list runs as versions 1 to 5; a new file goes through
 * all five, an older one through those it has not recorded. Tables refer to one another by plain
 * columns such as task_id and account_uk, with no foreign keys, so deleting a parent row leaves
 * its dependents in place. The CHECK on auth_cache limits it to one row, with id 1. The constants
 * wrap literals and are initialized at compile time, so the migration array in another source file
 * can copy them during start-up whatever the order of initialization.
 */
#include "db/schema.h"

namespace vextral::db {

// A persisted format: names, types, constraints, defaults and column order
// must stay as they are, because files written by earlier runs keep working.
const std::string_view kSchemaV1 = R"SQL(-- Vextral Database Schema v1
-- All tables for vextral.db (unified initialization)
-- Pragmas (WAL, busy_timeout) are set by db::connection::open_db().

-- ==================== Baidu Accounts ====================
CREATE TABLE IF NOT EXISTS baidu_accounts (
    uk INTEGER NOT NULL PRIMARY KEY,
    username TEXT NOT NULL,
    photo TEXT,
    bduss TEXT NOT NULL,
    stoken TEXT NOT NULL,
    last_login_at INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_baidu_accounts_last_login ON baidu_accounts(last_login_at DESC);

-- ==================== Auth Cache ====================
CREATE TABLE IF NOT EXISTS auth_cache (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    user_json TEXT NOT NULL DEFAULT '',
    updated_at INTEGER NOT NULL DEFAULT 0
);

-- ==================== Baidu Sync Tasks ====================
CREATE TABLE IF NOT EXISTS baidu_sync_tasks (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    sync_type TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    status TEXT NOT NULL DEFAULT 'idle',
    source_config TEXT NOT NULL,
    source_selected_dirs TEXT NOT NULL,
    target_path TEXT NOT NULL,
    account_uk INTEGER NOT NULL,
    schedule_type TEXT NOT NULL DEFAULT 'interval',
    interval_seconds INTEGER,
    cron_expression TEXT,
    sync_rules TEXT,
    full_sync INTEGER NOT NULL DEFAULT 0,
    page_size INTEGER NOT NULL DEFAULT 1000,
    transfer_batch_size INTEGER NOT NULL DEFAULT 200,
    max_concurrent_dirs INTEGER NOT NULL DEFAULT 5,
    created_after_days INTEGER,
    last_run_at INTEGER,
    next_run_at INTEGER,
    total_runs INTEGER NOT NULL DEFAULT 0,
    total_files_synced INTEGER NOT NULL DEFAULT 0,
    last_execution_status TEXT,
    last_error_message TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_baidu_sync_tasks_enabled ON baidu_sync_tasks(enabled, next_run_at);
CREATE INDEX IF NOT EXISTS idx_baidu_sync_tasks_account ON baidu_sync_tasks(account_uk);

-- ==================== Baidu Sync File Records ====================
CREATE TABLE IF NOT EXISTS baidu_sync_file_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    execution_id TEXT NOT NULL,
    task_id TEXT NOT NULL,
    sync_type TEXT NOT NULL,
    filename TEXT NOT NULL,
    new_name TEXT,
    md5 TEXT,
    file_size INTEGER DEFAULT 0,
    source_path TEXT,
    target_path TEXT,
    status TEXT NOT NULL,
    error_message TEXT,
    synced_at INTEGER NOT NULL,
    is_directory INTEGER DEFAULT 0,
    operation_type TEXT,
    operation_time INTEGER,
    netdisk_path TEXT
);
CREATE INDEX IF NOT EXISTS idx_baidu_sync_file_records_task ON baidu_sync_file_records(task_id);
CREATE INDEX IF NOT EXISTS idx_baidu_sync_file_records_exec ON baidu_sync_file_records(execution_id);
CREATE INDEX IF NOT EXISTS idx_file_records_operation_time ON baidu_sync_file_records(operation_time);
CREATE INDEX IF NOT EXISTS idx_file_records_operation_type ON baidu_sync_file_records(operation_type);
CREATE INDEX IF NOT EXISTS idx_file_records_netdisk_path ON baidu_sync_file_records(netdisk_path);
CREATE INDEX IF NOT EXISTS idx_file_records_is_directory ON baidu_sync_file_records(is_directory);

-- ==================== Baidu Sync Execution Logs ====================
CREATE TABLE IF NOT EXISTS baidu_sync_execution_logs (
    id TEXT NOT NULL PRIMARY KEY,
    task_id TEXT NOT NULL,
    sync_type TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    finished_at INTEGER,
    status TEXT NOT NULL,
    files_new INTEGER NOT NULL DEFAULT 0,
    files_skipped INTEGER NOT NULL DEFAULT 0,
    files_deleted INTEGER NOT NULL DEFAULT 0,
    files_failed INTEGER NOT NULL DEFAULT 0,
    files_renamed INTEGER NOT NULL DEFAULT 0,
    error_message TEXT,
    duration_ms INTEGER,
    api_calls_count INTEGER,
    api_avg_response_ms INTEGER,
    retry_count INTEGER,
    rate_limit_waits_count INTEGER,
    rate_limit_wait_ms INTEGER,
    peak_memory_mb INTEGER,
    concurrent_dirs_avg REAL,
    list_files_ms INTEGER,
    md5_dedup_ms INTEGER,
    transfer_ms INTEGER,
    rename_ms INTEGER,
    delete_ms INTEGER,
    mirror_sync_ms INTEGER
);
CREATE INDEX IF NOT EXISTS idx_baidu_sync_exec_logs_task ON baidu_sync_execution_logs(task_id);
CREATE INDEX IF NOT EXISTS idx_execution_logs_started_at ON baidu_sync_execution_logs(started_at);

-- ==================== Baidu Share SEKeys Cache ====================
CREATE TABLE IF NOT EXISTS baidu_share_sekeys (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_uk INTEGER NOT NULL,
    surl TEXT NOT NULL,
    pwd TEXT NOT NULL,
    sekey TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    UNIQUE(account_uk, surl, pwd)
);

-- ==================== Task Execution History ====================
CREATE TABLE IF NOT EXISTS baidu_task_execution_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id TEXT NOT NULL UNIQUE,
    task_type TEXT NOT NULL,
    operation_type TEXT NOT NULL,
    status TEXT NOT NULL,
    config_json TEXT NOT NULL,
    result_json TEXT,
    error_message TEXT,
    created_at INTEGER NOT NULL,
    finished_at INTEGER,
    duration_ms INTEGER
);
CREATE INDEX IF NOT EXISTS idx_task_history_type ON baidu_task_execution_history(task_type, operation_type);
CREATE INDEX IF NOT EXISTS idx_task_history_created ON baidu_task_execution_history(created_at);

-- ==================== Task Logs ====================
CREATE TABLE IF NOT EXISTS baidu_task_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_type TEXT NOT NULL,
    task_id TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    level TEXT NOT NULL,
    message TEXT NOT NULL,
    file_path TEXT
);
CREATE INDEX IF NOT EXISTS idx_baidu_task_logs_task ON baidu_task_logs(task_type, task_id);

-- ==================== Share Monitor ====================
CREATE TABLE IF NOT EXISTS baidu_share_metrics_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_uk INTEGER NOT NULL,
    snapshot_time INTEGER NOT NULL,
    share_id INTEGER NOT NULL,
    shorturl TEXT,
    typical_path TEXT,
    status INTEGER,
    expired_type INTEGER,
    v_cnt INTEGER DEFAULT 0,
    d_cnt INTEGER DEFAULT 0,
    t_cnt INTEGER DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_sm_account_time ON baidu_share_metrics_snapshots(account_uk, snapshot_time);

CREATE TABLE IF NOT EXISTS baidu_share_monitor_config (
    account_uk INTEGER PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 0,
    interval_seconds INTEGER NOT NULL DEFAULT 3600,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
)SQL";

// SQLite has no IF NOT EXISTS for ADD COLUMN, so a second run of this text fails on a duplicate
// column; the row in _migrations is what keeps it to one run. A NOT NULL column can be added to a
// table only with a non-null default, which the rows already there then report: an account stored
// under version 1 reads is_active = 1. The new column comes after updated_at, the last one in
// kSchemaV1, so existing column positions do not shift.
const std::string_view kAddAccountsIsActive =
    "ALTER TABLE baidu_accounts ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1;";

// One share's trend reads its rows only, not every share's rows in the range.
const std::string_view kAddShareMonitorShareIndex =
    "CREATE INDEX IF NOT EXISTS idx_sm_account_share_time "
    "ON baidu_share_metrics_snapshots(account_uk, share_id, snapshot_time);";

// The key of the source and target that a task's last run read whole: a run
// that finds it changed deletes nothing in mirror mode.
const std::string_view kAddSyncTasksLastSourceKey = "ALTER TABLE baidu_sync_tasks ADD COLUMN last_source_key TEXT;";

// How many of a run's files were written with an answer that never came and
// that no check settled: neither saved nor failed, until a later run settles them.
const std::string_view kAddSyncRunsFilesUnconfirmed =
    "ALTER TABLE baidu_sync_execution_logs ADD COLUMN files_unconfirmed INTEGER NOT NULL DEFAULT 0;";

}  // namespace vextral::db
