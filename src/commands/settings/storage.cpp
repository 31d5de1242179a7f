/*
 * Reports the space taken by the data folder, the database and the logs, and deletes records or
 * log files on request. The database clean-ups open an existing database, work table by table
 * while gathering failures, reclaim space once at the end, and answer with counts or with the list
 * of failures. The log-file clean-up works on the log folder alone and stops at its first error.
 * Tables and their delete statements are listed in constants at the top, and the order of the log
 * tables decides which count ends up under which key.
 */
#include "commands/settings/storage.h"

#include <sys/stat.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "services/data_folder.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "db/reclaim_space.h"
#include "platform/log_setup.h"
#include "platform/logging.h"
#include "platform/open_folder.h"

namespace vextral::commands::settings {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "vextral::commands::settings";
// Turns a number of days into a cut-off in Unix seconds: 7 days are 604800 seconds, so at
// 1700000000 the cut-off is 1699395200.
constexpr std::int64_t kSecondsPerDay = 86'400;
// An assumed size per row, not a measured one: 1000 log rows are reported as 256000 bytes.
constexpr std::uint64_t kBytesPerLogRow = 256;

// The four tables of log records, each with its time column.
struct LogTable {
    // Used for counting rows and for naming the table in messages; the statement beside it must be
    // kept on the same table by hand.
    std::string_view name;
    // Takes the cut-off as ?1. The comparison is strict, so a row stamped exactly at the cut-off
    // stays.
    std::string_view delete_older;
};
// The order is fixed: cleanup_logs stores the count of entry i in slot i, and cleanup_result names
// the slots by position. Moving an entry here without changing the keys there would swap the
// reported numbers.
constexpr std::array<LogTable, 4> kLogTables = {{
    {"baidu_task_logs", "DELETE FROM baidu_task_logs WHERE timestamp < ?1"},
    {"baidu_task_execution_history", "DELETE FROM baidu_task_execution_history WHERE created_at < ?1"},
    {"baidu_sync_execution_logs", "DELETE FROM baidu_sync_execution_logs WHERE started_at < ?1"},
    // Rows without an operation time are never deleted by age.
    {"baidu_sync_file_records",
     "DELETE FROM baidu_sync_file_records WHERE operation_time < ?1 AND operation_time > 0"},
}};

// The log tables plus the sync tasks and the cached share keys. The authentication cache and the
// share monitor's tables are not listed, so clearing all data leaves them alone.
constexpr std::array<std::string_view, 6> kAllDataTables = {
    "baidu_task_logs",         "baidu_task_execution_history", "baidu_sync_execution_logs",
    "baidu_sync_file_records", "baidu_sync_tasks",             "baidu_share_sekeys"};

// Falls back to the table's own name when none is listed, so a new table still shows up. That
// fallback is a view of the argument, which must outlive the result.
std::string_view display_name(std::string_view table) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"auth_cache", "认证缓存"},
        {"baidu_share_monitor_config", "百度分享监控配置"},
        {"baidu_share_metrics_snapshots", "百度分享监控快照"},
        {"baidu_share_sekeys", "百度分享缓存"},
        {"baidu_sync_file_records", "百度同步文件记录"},
        {"baidu_sync_execution_logs", "百度同步执行日志"},
        {"baidu_sync_tasks", "百度同步任务配置"},
        {"baidu_task_execution_history", "百度任务执行历史"},
        {"baidu_task_logs", "百度任务日志"},
    };
    for (const auto& [name, shown] : kNames) {
        if (name == table) return shown;
    }
    return table;
}

// Table names come from sqlite_master, so they are quoted, never spliced.
std::int64_t count_rows(db::Connection& connection, std::string_view table) {
    // A count that fails, for instance because the table does not exist, reads as 0, so one
    // missing table does not spoil the whole report.
    return connection.query_int64("SELECT COUNT(*) FROM " + db::quote_identifier(table)).value_or(0);
}

std::uint64_t file_size_or_zero(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    // On failure file_size returns the largest possible value, which would be reported as an
    // enormous file without this test.
    return ec ? 0 : size;
}

// The total is passed in rather than summed here, because cleanup_all_data deletes from more
// tables than the four with a key. It passes empty counts, so its answer has four zeros beside the
// real total.
nlohmann::ordered_json cleanup_result(std::uint64_t total, const std::array<std::uint64_t, 4>& counts) {
    nlohmann::ordered_json result;
    result["total_deleted"] = total;
    result["task_logs_deleted"] = counts[0];
    result["history_deleted"] = counts[1];
    result["sync_logs_deleted"] = counts[2];
    result["sync_files_deleted"] = counts[3];
    return result;
}

// The database of the data folder in use; never creates the file.
[[nodiscard]] std::expected<db::Connection, std::string> open_existing_db(services::CommandContext& context) {
    auto path = context.services.data_folder->db_path();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // A set error code means the path could not be examined, which is reported differently
        // from a database that is plainly absent.
        if (ec) return std::unexpected(fmt::format("打开数据库失败: {}", ec.message()));
        return std::unexpected(std::string("数据库不存在"));
    }
    auto connection = db::connection::open_db(path);
    if (!connection) return std::unexpected(fmt::format("打开数据库失败: {}", connection.error().text()));
    return std::move(*connection);
}

nlohmann::ordered_json table_list(db::Connection& connection) {
    std::vector<std::string> names;
    if (auto statement =
            connection.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")) {
        // The loop ends at the last row and also on a failed step, in which case the names read so
        // far are used. The statement goes out of scope before the rows are counted below.
        for (auto row = statement->step(); row && *row; row = statement->step()) {
            names.push_back(statement->column_text(0));
        }
    }
    auto pages = static_cast<std::uint64_t>(connection.query_int64("PRAGMA page_count").value_or(0));
    auto page_size = static_cast<std::uint64_t>(connection.query_int64("PRAGMA page_size").value_or(4096));
    // With 100 pages of 4096 bytes and 4 tables, each one is shown as 102400 bytes. The empty case
    // is split off to avoid dividing by zero.
    auto share = names.empty() ? 0 : pages * page_size / names.size();  // an even share, not a measurement
    auto tables = nlohmann::ordered_json::array();
    for (const auto& name : names) {
        nlohmann::ordered_json table;
        table["name"] = name;
        table["display_name"] = std::string(display_name(name));
        table["rows"] = count_rows(connection, name);
        table["size"] = share;
        tables.push_back(std::move(table));
    }
    return tables;
}

// How many rows `sql` (a DELETE with the cut-off as ?1) removed, or why it could not.
[[nodiscard]] std::expected<std::uint64_t, std::string> delete_older(db::Connection& connection, std::string_view sql,
                                                                     std::int64_t cutoff) {
    // The cut-off is bound as a parameter, and failures to prepare or to run come back as text for
    // the caller to attach to a table name.
    auto statement = connection.prepare(sql);
    if (!statement) return std::unexpected(statement.error().text());
    statement->bind(1, cutoff);
    auto deleted = statement->run();
    if (!deleted) return std::unexpected(deleted.error().text());
    return static_cast<std::uint64_t>(*deleted);
}

bool is_active_log(const fs::path& file) {
    std::error_code ec;
    for (const auto& active : logging::active_log_files()) {
        // Compares the files themselves, not the spelling of their paths, so a different route to
        // the same file still matches. A comparison that fails counts as no match.
        if (fs::equivalent(file, active, ec)) return true;
    }
    return false;
}

}  // namespace

std::uint64_t dir_size(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    // The iterator does not follow directory links; file links are skipped below.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // An error of the iterator itself ends the walk, and the bytes added up so far are returned.
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from the iterator's code, so that a file vanishing during the walk is skipped
        // instead of ending it.
        std::error_code entry_ec;
        // Looks at the entry itself, not at a link's target, which is how links to files drop out
        // at the next test.
        auto status = it->symlink_status(entry_ec);
        if (entry_ec || !fs::is_regular_file(status)) continue;
        auto size = it->file_size(entry_ec);
        if (!entry_ec) total += size;
    }
    return total;
}

services::CommandResult get_storage_info(const common::CommandArgs&, services::CommandContext& context) {
    auto data_dir = context.services.data_folder->path();
    auto database = data_dir / db::kDatabaseFileName;
    auto logs = services::logs_dir();
    std::error_code ec;
    bool has_db = fs::exists(database, ec);

    // A log folder that does not exist yet is simply 0 bytes.
    std::uint64_t system_log_size = fs::exists(logs, ec) ? dir_size(logs) : 0;
    auto tables = nlohmann::ordered_json::array();
    std::uint64_t task_log_size = 0;
    // Without a database file no connection is opened: the table list stays empty and the
    // row-based log size stays 0. The same values are given if opening fails.
    if (has_db) {
        if (auto connection = db::connection::open_db(database)) tables = table_list(*connection);
        if (auto connection = db::connection::open_db(database)) {
            for (const auto& table : kLogTables) {
                task_log_size += static_cast<std::uint64_t>(count_rows(*connection, table.name)) * kBytesPerLogRow;
            }
        }
    }
    nlohmann::ordered_json info;
    // Measured by walking the folder, not by adding up the figures below, so the parts need not
    // sum to it.
    info["total_size"] = dir_size(data_dir);
    info["db_size"] = has_db ? file_size_or_zero(database) : 0;
    // Adds an estimate from row counts to measured file sizes.
    info["log_size"] = task_log_size + system_log_size;
    info["task_log_size"] = task_log_size;
    info["system_log_size"] = system_log_size;
    info["tables"] = std::move(tables);
    return info;
}

services::CommandResult cleanup_logs(const common::CommandArgs& args, services::CommandContext& context) {
    // A 32-bit count, widened to 64 bits before it is multiplied: even the largest value gives
    // about 3.7e14 seconds, far from overflow.
    auto days = args.u32("days");
    auto connection = open_existing_db(context);
    if (!connection) return services::command_error(connection.error());
    // With 0 days the cut-off is now: every row from before the current second goes.
    std::int64_t cutoff = context.services.clock->unix_seconds() - static_cast<std::int64_t>(days) * kSecondsPerDay;
    std::array<std::uint64_t, 4> counts{};
    std::uint64_t total = 0;
    // As with clearing all data: a table that cannot be cleaned does not stop
    // the others, and the answer names it instead of counting it as empty.
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < kLogTables.size(); ++i) {
        auto deleted = delete_older(*connection, kLogTables[i].delete_older, cutoff);
        if (!deleted) {
            logging::error(kTarget, "清理日志表 {} 失败: {}", kLogTables[i].name, deleted.error());
            failures.push_back(fmt::format("{} 清除失败: {}", display_name(kLogTables[i].name), deleted.error()));
            continue;
        }
        // Set only after a successful delete, so a failed table adds nothing to the total.
        counts[i] = *deleted;
        total += counts[i];
    }
    // Runs once after all the deletes, since only then are the freed pages known, and also when
    // some tables failed, because the rows removed from the others are gone all the same.
    db::reclaim_space(*connection);
    if (!failures.empty()) {
        logging::error(kTarget, "日志清理未完成: 删除 {} 条记录 ({}天), {} 个数据表清除失败", total, days, failures.size());
        return services::command_error(fmt::format("清理日志未完成: {}", fmt::join(failures, "; ")));
    }
    logging::info(kTarget, "日志清理完成: 删除 {} 条记录 ({}天)", total, days);
    return cleanup_result(total, counts);
}

services::CommandResult cleanup_all_data(const common::CommandArgs& args, services::CommandContext& context) {
    // Checked before the database is opened, so an unconfirmed call touches nothing.
    if (!args.boolean("confirm")) return services::command_error("需要确认操作");
    auto connection = open_existing_db(context);
    if (!connection) return services::command_error(connection.error());
    std::uint64_t total = 0;
    // A table that cannot be emptied does not stop the others: what could be cleared stays cleared,
    // and the answer names every table that still holds its rows.
    std::vector<std::string> failures;
    for (auto table : kAllDataTables) {
        // Has to be counted before the delete, as afterwards the table is empty. The number joins
        // the total only once the delete has succeeded.
        auto rows = static_cast<std::uint64_t>(count_rows(*connection, table));
        if (auto deleted = connection->exec("DELETE FROM " + db::quote_identifier(table)); !deleted) {
            logging::error(kTarget, "清理数据表 {} 失败: {}", table, deleted.error().text());
            failures.push_back(fmt::format("{} 清除失败: {}", display_name(table), deleted.error().text()));
            continue;
        }
        total += rows;
    }
    db::reclaim_space(*connection);
    if (!failures.empty()) {
        logging::error(kTarget, "全部数据清理未完成: 删除 {} 条记录, {} 个数据表清除失败", total, failures.size());
        return services::command_error(fmt::format("清除数据未完成: {}", fmt::join(failures, "; ")));
    }
    logging::info(kTarget, "全部数据清理完成: 删除 {} 条记录", total);
    return cleanup_result(total, {});
}

services::CommandResult cleanup_system_logs(const common::CommandArgs& args, services::CommandContext& context) {
    auto days = args.u32("days");
    auto logs = services::logs_dir();
    std::error_code ec;
    if (!fs::exists(logs, ec)) return 0;
    std::int64_t cutoff = context.services.clock->unix_seconds() - static_cast<std::int64_t>(days) * kSecondsPerDay;

    // Lists the log folder's own entries without going into subfolders.
    fs::directory_iterator it(logs, ec), end;
    if (ec) return services::command_error(fmt::format("读取日志目录失败: {}", ec.message()));
    std::uint64_t freed = 0;
    std::uint64_t deleted = 0;
    for (; it != end; it.increment(ec)) {
        if (ec) return services::command_error(fmt::format("读取目录项失败: {}", ec.message()));
        struct stat st {};
        const auto& file = it->path();
        // lstat describes a link itself instead of its target, so a link is recognised and left in
        // place. The size for the freed total is also taken here, while the file still exists.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // folders and links stay
        // The file the logger has open stays: deleting it would only hide the lines still being written.
        if (is_active_log(file)) continue;
        // With 0 days the age test is skipped altogether, so even a file written this very second
        // goes. Otherwise files changed at or after the cut-off stay.
        if (days != 0 && st.st_mtime >= cutoff) continue;
        bool removed = fs::remove(file, ec);
        // The first file that cannot be deleted ends the clean-up with an error; files removed
        // before it stay removed.
        if (ec) return services::command_error(fmt::format("删除日志文件失败: {}", ec.message()));
        if (!removed) continue;  // gone in the meantime
        freed += static_cast<std::uint64_t>(st.st_size);
        ++deleted;
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check and the error has to be caught here.
    if (ec) return services::command_error(fmt::format("读取目录项失败: {}", ec.message()));
    logging::info(kTarget, "系统日志清理完成: 删除 {} 个文件, 释放 {} bytes (保留{}天)", deleted, freed, days);
    // The answer is the number of bytes freed; the number of files appears only in the log.
    return freed;
}

services::CommandResult open_log_dir(const common::CommandArgs&, services::CommandContext& context) {
    auto logs = services::logs_dir();
    std::error_code ec;
    // Creates the folder first so there is something to open before any log was written. A folder
    // that already exists is no error.
    fs::create_directories(logs, ec);
    if (ec) return services::command_error(fmt::format("创建日志目录失败: {}", ec.message()));
    if (auto opened = platform::open_folder(logs); !opened) {
        return services::command_error(fmt::format("打开目录失败: {}", opened.error()));
    }
    return nullptr;
}

}  // namespace vextral::commands::settings
