#include "app/command.h"
#include "commands/account/account_commands.h"
#include "commands/auth/auth_commands.h"
#include "commands/batch/batch_commands.h"
#include "commands/credentials.h"
#include "commands/file/file_commands.h"
#include "commands/settings/data_path.h"
#include "commands/settings/rate_limit.h"
#include "commands/settings/storage.h"
#include "commands/window/browser_window.h"
#include "commands/window/login_window.h"
#include "commands/window/main_window_commands.h"

// The fixed table of commands, grouped by the area that owns them. Each area
// keeps its handlers in src/commands/ and adds its rows here.

namespace vextral::app {
namespace {
constexpr auto Sync = CommandKind::Synchronous;
constexpr auto Async = CommandKind::Asynchronous;

const std::vector<CommandSpec>& table() {
    static const std::vector<CommandSpec> rows = {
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
        // -- sync tasks --
        // -- files and shares --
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
    };
    (void)Sync;
    (void)Async;
    return rows;
}
}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

}  // namespace vextral::app
