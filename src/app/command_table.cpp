#include "app/command_table.h"
#include "commands/account/account_commands.h"
#include "commands/announcement/announcements.h"
#include "commands/auth/auth_commands.h"
#include "commands/batch/batch_commands.h"
#include "commands/crash/crash_commands.h"
#include "commands/batch/share_ads_commands.h"
#include "commands/credentials.h"
#include "commands/file/file_commands.h"
#include "commands/file/share_source_commands.h"
#include "commands/settings/data_path.h"
#include "commands/settings/rate_limit.h"
#include "commands/settings/storage.h"
#include "commands/sync/sync_commands.h"
#include "commands/share/share_commands.h"
#include "commands/window/browser_window.h"
#include "commands/window/login_window.h"
#include "commands/window/main_window_commands.h"

// The fixed table of commands, grouped by the area that owns them. Each area
// keeps its handlers in src/commands/ and adds its rows here.

namespace vextral::app {
namespace {
constexpr auto Sync = services::CommandKind::Synchronous;
constexpr auto Async = services::CommandKind::Asynchronous;

const std::vector<services::CommandSpec>& table() {
    static const std::vector<services::CommandSpec> rows = {
        // -- settings: data folder, storage, clean-up --
        {"get_db_path", Sync, commands::settings::get_db_path},
        {"get_data_path", Sync, commands::settings::get_data_path},
        {"set_data_path", Async, commands::settings::set_data_path},
        {"reset_data_path", Async, commands::settings::reset_data_path},
        {"get_storage_info", Sync, commands::settings::get_storage_info},
        {"cleanup_logs", Sync, commands::settings::cleanup_logs},
        {"cleanup_all_data", Sync, commands::settings::cleanup_all_data},
        {"cleanup_system_logs", Sync, commands::settings::cleanup_system_logs},
        {"open_log_dir", Sync, commands::settings::open_log_dir},
        // -- settings: rate limits --
        {"get_rate_limit_config", Sync, commands::settings::get_rate_limit_config},
        {"save_rate_limit_config", Sync, commands::settings::save_rate_limit_config},
        {"reset_rate_limit_config", Sync, commands::settings::reset_rate_limit_config},
        // -- drive credential state --
        {"get_credentials", Async, commands::get_credentials},
        {"check_login_status", Async, commands::check_login_status},
        {"logout", Async, commands::logout},
        // -- windows --
        {"window_minimize", Async, commands::window::window_minimize},
        {"window_toggle_maximize", Async, commands::window::window_toggle_maximize},
        {"window_close", Async, commands::window::window_close},
        {"check_window_exists", Async, commands::window::check_window_exists},
        {"open_baidu_login_window", Async, commands::window::open_baidu_login_window},
        {"close_login_window", Async, commands::window::close_login_window},
        {"open_baidu_browser_window", Async, commands::window::open_baidu_browser_window},
        // -- drive accounts --
        {"complete_baidu_login", Async, commands::account::complete_baidu_login},
        {"get_baidu_account_info", Async, commands::account::get_baidu_account_info},
        {"validate_baidu_account", Async, commands::account::validate_baidu_account},
        // -- drive files: one request per call --
        {"get_bdstoken", Async, commands::file::get_bdstoken},
        {"list_files", Async, commands::file::list_files},
        {"create_folder", Async, commands::file::create_folder},
        {"rename_file", Async, commands::file::rename_file},
        {"copy_files", Async, commands::file::copy_files},
        {"move_files", Async, commands::file::move_files},
        {"delete_files", Async, commands::file::delete_files},
        {"query_task_status", Async, commands::file::query_task_status},
        // -- batch tasks --
        {"batch_copy_files", Async, commands::batch::batch_copy_files},
        {"batch_move_files", Async, commands::batch::batch_move_files},
        {"batch_rename_files", Async, commands::batch::batch_rename_files},
        // -- share-link transfer and smart links --
        {"batch_baidu_transfer_save", Async, commands::batch::batch_baidu_transfer_save},
        {"batch_smart_link_transfer", Async, commands::batch::batch_smart_link_transfer},
        {"stop_batch_task", Async, commands::batch::stop_batch_task},
        {"list_batch_tasks", Async, commands::batch::list_batch_tasks},
        {"resolve_batch_conflicts", Async, commands::batch::resolve_batch_conflicts},
        {"get_batch_history", Async, commands::batch::get_batch_history},
        {"get_batch_history_detail", Async, commands::batch::get_batch_history_detail},
        {"get_batch_task_logs", Async, commands::batch::get_batch_task_logs},
        {"clear_batch_task_logs", Async, commands::batch::clear_batch_task_logs},
        {"get_latest_batch_task_id", Async, commands::batch::get_latest_batch_task_id},
        // -- batch tasks: bulk sharing and advertisement files --
        {"batch_share_files", Async, commands::batch::batch_share_files},
        {"batch_clean_ads", Async, commands::batch::batch_clean_ads},
        {"scan_clean_ads", Async, commands::batch::scan_clean_ads},
        {"batch_insert_ads", Async, commands::batch::batch_insert_ads},
        // -- sync tasks --
        {"create_baidu_sync_task", Async, commands::sync::create_baidu_sync_task},
        {"list_baidu_sync_tasks", Async, commands::sync::list_baidu_sync_tasks},
        {"get_baidu_sync_task", Async, commands::sync::get_baidu_sync_task},
        {"update_baidu_sync_task", Async, commands::sync::update_baidu_sync_task},
        {"delete_baidu_sync_task", Async, commands::sync::delete_baidu_sync_task},
        {"enable_baidu_sync_task", Async, commands::sync::enable_baidu_sync_task},
        {"duplicate_baidu_sync_task", Async, commands::sync::duplicate_baidu_sync_task},
        {"update_baidu_sync_task_order", Async, commands::sync::update_baidu_sync_task_order},
        {"stop_baidu_sync_task", Async, commands::sync::stop_baidu_sync_task},
        {"run_baidu_sync_task_now", Async, commands::sync::run_baidu_sync_task_now},
        {"get_baidu_sync_task_logs", Async, commands::sync::get_baidu_sync_task_logs},
        {"clear_baidu_sync_task_logs", Async, commands::sync::clear_baidu_sync_task_logs},
        {"list_baidu_sync_execution_logs", Async, commands::sync::list_baidu_sync_execution_logs},
        {"list_baidu_sync_file_records", Async, commands::sync::list_baidu_sync_file_records},
        {"get_baidu_sync_dashboard_stats", Async, commands::sync::get_baidu_sync_dashboard_stats},
        {"list_baidu_friends", Async, commands::sync::list_baidu_friends},
        {"list_baidu_friend_sessions", Async, commands::sync::list_baidu_friend_sessions},
        {"list_baidu_groups", Async, commands::sync::list_baidu_groups},
        {"list_baidu_group_libraries", Async, commands::sync::list_baidu_group_libraries},
        {"list_baidu_group_files_cmd", Async, commands::sync::list_baidu_group_files_cmd},
        // -- share sources of sync tasks --
        {"get_baidu_share_sekey_cached", Async, commands::file::get_baidu_share_sekey_cached},
        {"list_baidu_share_sekey", Async, commands::file::list_baidu_share_sekey},
        {"list_baidu_share_files", Async, commands::file::list_baidu_share_files},
        {"list_baidu_friend_files_cmd", Async, commands::file::list_baidu_friend_files_cmd},
        // -- files and shares --
        {"get_share_record", Async, commands::share::get_share_record},
        {"cancel_share_links", Async, commands::share::cancel_share_links},
        {"get_share_monitor_config", Async, commands::share::get_share_monitor_config},
        {"save_share_monitor_config", Async, commands::share::save_share_monitor_config},
        {"collect_share_snapshot", Async, commands::share::collect_share_snapshot},
        {"get_share_monitor_global_trend", Async, commands::share::get_share_monitor_global_trend},
        {"get_share_monitor_available_dates", Async, commands::share::get_share_monitor_available_dates},
        {"get_share_monitor_comparison", Async, commands::share::get_share_monitor_comparison},
        {"get_share_monitor_chart_data", Async, commands::share::get_share_monitor_chart_data},
        {"cleanup_share_monitor_snapshots", Async, commands::share::cleanup_share_monitor_snapshots},
        // -- maker service --
        {"auth_check", Async, commands::auth::auth_check},
        {"auth_login", Async, commands::auth::auth_login},
        {"auth_logout", Async, commands::auth::auth_logout},
        {"auth_register", Async, commands::auth::auth_register},
        {"auth_send_code", Async, commands::auth::auth_send_code},
        {"auth_refresh_session", Async, commands::auth::auth_refresh_session},
        {"auth_update_profile", Async, commands::auth::auth_update_profile},
        {"get_saved_login_info", Sync, commands::auth::get_saved_login_info},
        {"get_server_config", Sync, commands::auth::get_server_config},
        {"get_public_configs", Async, commands::auth::get_public_configs},
        {"get_active_disclaimer", Async, commands::auth::get_active_disclaimer},
        {"accept_disclaimer", Async, commands::auth::accept_disclaimer},
        {"check_disclaimer_accepted", Async, commands::auth::check_disclaimer_accepted},
        {"check_announcements", Async, commands::announcement::check_announcements},
        {"submit_crash_report", Async, commands::crash::submit_crash_report},
        {"dismiss_crash_report", Async, commands::crash::dismiss_crash_report},
    };
    (void)Sync;
    (void)Async;
    return rows;
}
}  // namespace

std::span<const services::CommandSpec> command_table() { return table(); }

std::span<const std::string_view> local_commands() {
    static constexpr std::string_view names[] = {
        // -- settings and drive credential state --
        "set_data_path", "reset_data_path", "get_credentials", "check_login_status", "logout",
        // -- windows --
        "window_minimize", "window_toggle_maximize", "window_close", "check_window_exists",
        "open_baidu_login_window", "close_login_window", "open_baidu_browser_window",
        // -- batch tasks: stops, lists, history --
        "stop_batch_task", "list_batch_tasks", "resolve_batch_conflicts", "get_batch_history",
        "get_batch_history_detail", "get_batch_task_logs", "clear_batch_task_logs", "get_latest_batch_task_id",
        // -- sync tasks: records, stops, runs started on a thread of their own, history --
        "create_baidu_sync_task", "list_baidu_sync_tasks", "get_baidu_sync_task", "update_baidu_sync_task",
        "delete_baidu_sync_task", "enable_baidu_sync_task", "duplicate_baidu_sync_task",
        "update_baidu_sync_task_order", "stop_baidu_sync_task", "run_baidu_sync_task_now",
        "get_baidu_sync_task_logs", "clear_baidu_sync_task_logs", "list_baidu_sync_execution_logs",
        "list_baidu_sync_file_records", "get_baidu_sync_dashboard_stats",
        // -- share monitor records --
        "get_share_monitor_config", "save_share_monitor_config", "get_share_monitor_global_trend",
        "get_share_monitor_available_dates", "get_share_monitor_comparison", "get_share_monitor_chart_data",
        "cleanup_share_monitor_snapshots",
        // -- maker service session, crash reports --
        "auth_check", "dismiss_crash_report",
    };
    return names;
}

}  // namespace vextral::app
