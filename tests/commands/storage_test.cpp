/*
 * Drives the storage commands by name and checks what they measure, delete and answer, then tests
 * the folder-size helper on its own. Each fixture test gets its own home folder and a command
 * caller whose clock is set to kNow, so cutoffs come out exact to the second. A test puts rows or
 * files straight into that home, calls a command, and compares the JSON answer with the rows,
 * files, sizes or log lines left behind. Several tests keep their own connection open during the
 * call, because a clean-up has to work beside other users of the database.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <fstream>

#include <fmt/format.h>

#include "commands/settings/storage.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "db/migrations.h"
#include "platform/log_setup.h"
#include "platform/logging.h"
#include "runtime/clock.h"
#include "support/command_caller.h"
#include "support/isolated_home.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace vextral;
namespace vt = vextral::testing;

namespace {

// Time given to the fake clock, in Unix seconds; rows and file times that need an age are written
// as offsets back from it.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86'400;

// Creates missing parent folders and truncates an existing file, so the file ends up exactly the
// given number of bytes long. The expected sizes rest on that.
void write_file(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
}

// Call this after the last write to the file, since writing sets the time anew. ASSERT_EQ needs a
// function that returns void, and a failure leaves only this helper, not the test that called it.
void set_mtime(const fs::path& path, std::int64_t unix_seconds) {
    struct timeval times[2] = {{unix_seconds, 0}, {unix_seconds, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

// Member order matters: home_ comes first because app_dir_ and logs_ are computed from it, and it
// is destroyed last, after the caller. The constructor body runs after these initialisers, so the
// home is in place before the caller is built.
class StorageTest : public ::testing::Test {
protected:
    StorageTest() {
        auto services = std::make_shared<services::AppServices>();
        services->clock = std::make_shared<runtime::FakeClock>(kNow);
        caller_ = std::make_unique<vt::CommandCaller>(services);
    }

    // Creates the data folder and the schema, then hands over a connection the test owns. Commands
    // work on the same file, so rows committed here are visible to them. The checks use EXPECT
    // because ASSERT cannot stand in a function that returns a value. A second call on an existing
    // database must succeed too, as the loop over both clean-up commands needs.
    db::Connection fresh_db() {
        fs::create_directories(app_dir_);
        EXPECT_TRUE(db::init_db(app_dir_));
        auto connection = db::connection::open_db(app_dir_ / "vextral.db");
        EXPECT_TRUE(connection);
        return std::move(*connection);
    }

    // A failed query gives -1, which cannot be mistaken for an empty table. The name is joined
    // into the SQL unquoted, so pass plain table names only.
    std::int64_t rows(db::Connection& connection, const std::string& table) {
        return connection.query_int64("SELECT COUNT(*) FROM " + table).value_or(-1);
    }

    vt::IsolatedHome home_;
    fs::path app_dir_ = home_.app_dir();
    fs::path logs_ = home_.app_dir() / "logs";
    std::unique_ptr<vt::CommandCaller> caller_;
};

}  // namespace

TEST_F(StorageTest, WithoutADatabaseNothingIsMeasuredOrCleaned) {
    // The folder exists but is empty, so the zeros and refusals below come from the absent
    // database, not from an absent folder.
    fs::create_directories(app_dir_);
    EXPECT_EQ(caller_->call("get_storage_info").json,
              R"({"total_size":0,"db_size":0,"log_size":0,"task_log_size":0,"system_log_size":0,"tables":[]})");
    EXPECT_EQ(caller_->call("cleanup_logs", {{"days", 7}}), (vt::Answer{false, vt::quoted("数据库不存在")}));
    EXPECT_EQ(caller_->call("cleanup_all_data", {{"confirm", true}}), (vt::Answer{false, vt::quoted("数据库不存在")}));
    // Opening a SQLite file can create it, so this checks that neither measuring nor cleaning left
    // an empty database behind.
    EXPECT_FALSE(fs::exists(app_dir_ / "vextral.db"));
}

TEST_F(StorageTest, AFreshDatabaseListsElevenTablesWithAnEvenShareOfThePages) {
    std::int64_t bytes = 0;
    {
        // The connection lives in its own block so that it is closed before the measurement. When
        // the last connection to a SQLite database closes, the write-ahead log is folded into the
        // main file, whose length db_size is compared with below.
        auto connection = fresh_db();
        // Page count times page size is the database's size in bytes. It is read before the
        // insert, and the two short rows are expected to fit in pages already allocated, so the
        // figure still holds afterwards.
        bytes = connection.query_int64("PRAGMA page_count").value() * connection.query_int64("PRAGMA page_size").value();
        ASSERT_TRUE(connection.exec("INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) "
                                    "VALUES ('batch', 't', 1, 'info', 'a'), ('batch', 't', 1, 'info', 'b')"));
    }
    write_file(logs_ / "vextral.log", 1000);
    auto info = caller_->result("get_storage_info");
    // Collects the keys in the order they were sent, so the comparison covers their order as well
    // as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"total_size", "db_size", "log_size", "task_log_size", "system_log_size",
                                              "tables"}));
    ASSERT_EQ(info["tables"].size(), 11u);
    std::map<std::string, nlohmann::ordered_json> by_name;
    for (const auto& table : info["tables"]) {
        by_name[table["name"]] = table;
        // The size of a table is not measured: it is the whole database divided by the number of
        // tables, rounded down. A database of 100000 bytes would show 9090 for each of the 11.
        EXPECT_EQ(table["size"], static_cast<std::uint64_t>(bytes) / 11);
        EXPECT_EQ(table.begin().key(), "name");
    }
    // SQLite's own table for AUTOINCREMENT counters is neither listed nor counted in the divisor.
    EXPECT_EQ(by_name.count("sqlite_sequence"), 0u);
    EXPECT_EQ(by_name["_migrations"]["rows"], db::migrations().size());
    // A table without a label of its own is shown under its raw name.
    EXPECT_EQ(by_name["_migrations"]["display_name"], "_migrations");
    EXPECT_EQ(by_name["baidu_accounts"]["display_name"], "baidu_accounts");
    EXPECT_EQ(by_name["baidu_task_logs"]["display_name"], "百度任务日志");
    EXPECT_EQ(by_name["baidu_task_logs"]["rows"], 2);
    EXPECT_EQ(by_name["auth_cache"]["display_name"], "认证缓存");
    // The two task log rows are expected to count as 512 bytes and the file written above as 1000,
    // which makes log_size 1512.
    EXPECT_EQ(info["task_log_size"], 512);
    EXPECT_EQ(info["system_log_size"], 1000);
    EXPECT_EQ(info["log_size"], 1512);
    EXPECT_EQ(info["db_size"], fs::file_size(app_dir_ / "vextral.db"));
    // Only a lower bound, because the total also takes in whatever else lies in the data folder.
    EXPECT_GE(info["total_size"].get<std::uint64_t>(), info["db_size"].get<std::uint64_t>() + 1000);
}

TEST_F(StorageTest, TableNamesFromTheDatabaseAreQuoted) {
    {
        auto connection = fresh_db();
        // Inside a quoted SQL name a doubled quote stands for one quote, so the name holds a
        // quote, a semicolon and the text of a second statement. A count query that did not quote
        // it again would be cut at the semicolon.
        ASSERT_TRUE(connection.exec(R"(CREATE TABLE "we""ird; DROP TABLE baidu_accounts" (x); )"
                                    R"(INSERT INTO "we""ird; DROP TABLE baidu_accounts" VALUES (1), (2), (3);)"));
    }
    auto info = caller_->result("get_storage_info");
    bool found = false;
    for (const auto& table : info["tables"]) {
        if (table["name"] == "we\"ird; DROP TABLE baidu_accounts") {
            found = true;
            EXPECT_EQ(table["rows"], 3);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(info["tables"].size(), 12u);  // baidu_accounts is still there
}

TEST_F(StorageTest, CleanupLogsDeletesRowsOlderThanTheCutoff) {
    auto connection = fresh_db();
    // Rows 8 days old, 6 days old, one second old and from the current second, in each table.
    std::vector<std::int64_t> ages = {8 * kDay, 6 * kDay, 1, 0};
    for (std::size_t i = 0; i < ages.size(); ++i) {
        // The same time goes into the column each table is aged by: timestamp, created_at,
        // started_at and operation_time. File records all get synced_at 1, so a clean-up going by
        // that column would delete every one of them.
        auto at = kNow - ages[i];
        ASSERT_TRUE(connection.exec(fmt::format(
            "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) VALUES ('batch', 't', {0}, 'info', 'm');"
            "INSERT INTO baidu_task_execution_history (task_id, task_type, operation_type, status, config_json, created_at) "
            "VALUES ('t{1}', 'batch', 'copy', 'done', '{{}}', {0});"
            "INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, status) VALUES ('e{1}', 't', 's', {0}, 'ok');"
            "INSERT INTO baidu_sync_file_records (execution_id, task_id, sync_type, filename, status, synced_at, operation_time) "
            "VALUES ('e', 't', 's', 'f', 'ok', 1, {0});",
            at, i)));
    }
    // Records without an operation time are never deleted by age.
    ASSERT_TRUE(connection.exec(
        "INSERT INTO baidu_sync_file_records (execution_id, task_id, sync_type, filename, status, synced_at, operation_time) "
        "VALUES ('e', 't', 's', 'zero', 'ok', 1, 0), ('e', 't', 's', 'null', 'ok', 1, NULL);"));

    vt::LogCapture log;
    // Seven days back is kNow - 604800. Only the 8-day-old row of each table lies before that, so
    // four tables give 4.
    EXPECT_EQ(caller_->call("cleanup_logs", {{"days", 7}}).json,
              R"({"total_deleted":4,"task_logs_deleted":1,"history_deleted":1,"sync_logs_deleted":1,"sync_files_deleted":1})");
    // With 0 days the cutoff is kNow itself and the comparison is strict: the rows aged 6 days and
    // one second go, two in each of four tables.
    EXPECT_EQ(caller_->call("cleanup_logs", {{"days", 0}}).json,
              R"({"total_deleted":8,"task_logs_deleted":2,"history_deleted":2,"sync_logs_deleted":2,"sync_files_deleted":2})");
    EXPECT_EQ(rows(connection, "baidu_task_logs"), 1);  // the row of the current second stays
    // One record is stamped kNow, and two have an operation time of 0 or NULL.
    EXPECT_EQ(rows(connection, "baidu_sync_file_records"), 3);
    // The data folder is resolved once, on first use, and kept for the run.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"使用默认数据目录: \"" + app_dir_.string() + "\"",
                                                        "日志清理完成: 删除 4 条记录 (7天)",
                                                        "日志清理完成: 删除 8 条记录 (0天)"}));
    // The largest day count reaches before 1970 without overflowing and deletes nothing.
    EXPECT_EQ(caller_->call("cleanup_logs", {{"days", 4294967295u}}).json,
              R"({"total_deleted":0,"task_logs_deleted":0,"history_deleted":0,"sync_logs_deleted":0,"sync_files_deleted":0})");
}

TEST_F(StorageTest, CleanupAllDataEmptiesSixTablesOnlyWhenConfirmed) {
    auto connection = fresh_db();
    ASSERT_TRUE(connection.exec(
        "INSERT INTO baidu_accounts VALUES (1, 'u', NULL, 'b', 's', 1, 1, 1, 1);"
        "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) VALUES ('batch', 't', 1, 'i', 'm'), ('batch', 't', 1, 'i', 'm');"
        "INSERT INTO baidu_sync_tasks (id, name, sync_type, source_config, source_selected_dirs, target_path, account_uk, "
        "created_at, updated_at) VALUES ('t', 'n', 's', '{}', '[]', '/', 1, 1, 1);"
        "INSERT INTO baidu_share_sekeys (account_uk, surl, pwd, sekey, expires_at, updated_at) VALUES (1, 's', 'p', 'k', 1, 1);"
        "INSERT INTO auth_cache (id, user_json, updated_at) VALUES (1, '{}', 1);"));
    // The refusal has to come before any table is touched, which the unchanged row count confirms.
    EXPECT_EQ(caller_->call("cleanup_all_data", {{"confirm", false}}), (vt::Answer{false, vt::quoted("需要确认操作")}));
    EXPECT_EQ(rows(connection, "baidu_task_logs"), 2);
    // Two log rows, one sync task and one share key make 4. The per-table counts stay 0 although
    // log rows were deleted: this command reports only the total.
    EXPECT_EQ(caller_->call("cleanup_all_data", {{"confirm", true}}).json,
              R"({"total_deleted":4,"task_logs_deleted":0,"history_deleted":0,"sync_logs_deleted":0,"sync_files_deleted":0})");
    for (const auto* table : {"baidu_task_logs", "baidu_sync_tasks", "baidu_share_sekeys"}) EXPECT_EQ(rows(connection, table), 0);
    EXPECT_EQ(rows(connection, "baidu_accounts"), 1);
    EXPECT_EQ(rows(connection, "auth_cache"), 1);
    // Emptying this table would lose the record of which migrations have already run.
    EXPECT_EQ(rows(connection, "_migrations"), static_cast<std::int64_t>(db::migrations().size()));
}

TEST_F(StorageTest, CleanupAllDataThatCannotEmptyATableFailsNamingItAndStillEmptiesTheOthers) {
    auto connection = fresh_db();
    // RAISE(ABORT) makes SQLite undo the statement that fired the trigger and return the given
    // text as its error, which is how that text gets into the answer.
    ASSERT_TRUE(connection.exec(
        "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) VALUES ('batch', 't', 1, 'i', 'm');"
        "INSERT INTO baidu_sync_tasks (id, name, sync_type, source_config, source_selected_dirs, target_path, account_uk, "
        "created_at, updated_at) VALUES ('t', 'n', 's', '{}', '[]', '/', 1, 1, 1);"
        "INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, status) VALUES ('e', 't', 's', 1, 'ok');"
        // One table refuses its delete, another is gone; both sit between tables that can be emptied.
        "CREATE TRIGGER keep_tasks BEFORE DELETE ON baidu_sync_tasks BEGIN SELECT RAISE(ABORT, '任务被锁定'); END;"
        "DROP TABLE baidu_task_execution_history;"));

    vt::LogCapture log;
    // Failures are collected instead of ending the clean-up. Each one gives the table's label and
    // SQLite's message, and a semicolon joins them.
    EXPECT_EQ(caller_->call("cleanup_all_data", {{"confirm", true}}),
              (vt::Answer{false, vt::quoted("清除数据未完成: 百度任务执行历史 清除失败: no such table: "
                                            "baidu_task_execution_history; 百度同步任务配置 清除失败: 任务被锁定")}));
    EXPECT_EQ(rows(connection, "baidu_task_logs"), 0);
    EXPECT_EQ(rows(connection, "baidu_sync_execution_logs"), 0);
    EXPECT_EQ(rows(connection, "baidu_sync_tasks"), 1);  // nothing of it was deleted
    // A partial failure must not log the line that reports success.
    EXPECT_EQ(log.text().find("全部数据清理完成"), std::string::npos) << log.text();

    // Without the trigger the tasks go; the missing table is still reported, not taken for empty.
    ASSERT_TRUE(connection.exec("DROP TRIGGER keep_tasks"));
    EXPECT_EQ(caller_->call("cleanup_all_data", {{"confirm", true}}),
              (vt::Answer{false, vt::quoted("清除数据未完成: 百度任务执行历史 清除失败: no such table: "
                                            "baidu_task_execution_history")}));
    EXPECT_EQ(rows(connection, "baidu_sync_tasks"), 0);
}

TEST_F(StorageTest, CleanupLogsThatCannotCleanATableFailsNamingItAndStillCleansTheOthers) {
    auto connection = fresh_db();
    ASSERT_TRUE(connection.exec(
        "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) VALUES ('batch', 't', 1, 'i', 'm');"
        "INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, status) VALUES ('e', 't', 's', 1, 'ok');"
        "CREATE TRIGGER keep_logs BEFORE DELETE ON baidu_task_logs BEGIN SELECT RAISE(ABORT, '日志被锁定'); END;"
        "DROP TABLE baidu_task_execution_history;"));

    vt::LogCapture log;
    // Both rows are stamped 1, far before the cutoff, so the one that stays is held by the trigger
    // and not by its age.
    EXPECT_EQ(caller_->call("cleanup_logs", {{"days", 0}}),
              (vt::Answer{false, vt::quoted("清理日志未完成: 百度任务日志 清除失败: 日志被锁定; 百度任务执行历史 清除失败: "
                                            "no such table: baidu_task_execution_history")}));
    EXPECT_EQ(rows(connection, "baidu_task_logs"), 1);  // nothing of it was deleted
    EXPECT_EQ(rows(connection, "baidu_sync_execution_logs"), 0);
    EXPECT_EQ(log.text().find("日志清理完成"), std::string::npos) << log.text();
}

// 总占用 as the settings page shows it: every file of the data folder, the write-ahead log included.
std::uint64_t total_size(vt::CommandCaller& caller) { return caller.result("get_storage_info")["total_size"]; }

// Adds rows stamped 1, long past a 7-day cutoff, with 400 characters each: 2000 of them hold
// 800000 bytes of text, enough to dwarf an empty schema. The single transaction saves a commit per
// row.
void fill_old_task_logs(db::Connection& connection, int rows) {
    ASSERT_TRUE(connection.exec("BEGIN"));
    for (int i = 0; i < rows; ++i) {
        ASSERT_TRUE(connection.exec(fmt::format("INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) "
                                                "VALUES ('batch', 't', 1, 'info', '{}')",
                                                std::string(400, 'a' + i % 26))));
    }
    ASSERT_TRUE(connection.exec("COMMIT"));
}

TEST_F(StorageTest, EachDatabaseCleanupGivesTheSpaceBackWhileAnotherConnectionStaysOpen) {
    struct Case {
        const char* command;
        nlohmann::json args;
    };
    // Both rounds share this test's home, so the second one refills the database that the first
    // one cleaned.
    for (const auto& [command, args] : {Case{"cleanup_logs", {{"days", 7}}}, Case{"cleanup_all_data", {{"confirm", true}}}}) {
        SCOPED_TRACE(command);
        auto store = fresh_db();  // a store's idle connection, as while the program runs
        fill_old_task_logs(store, 2000);
        auto before = total_size(*caller_);
        ASSERT_TRUE(caller_->call(command, args).ok);
        auto after = total_size(*caller_);
        // A quarter is too little for a file that kept its freed pages, and also for a rebuilt
        // copy left lying in the write-ahead log, which the total includes.
        EXPECT_LT(after, before / 4) << before << " -> " << after;
        EXPECT_EQ(rows(store, "baidu_task_logs"), 0);
        // Deleted rows leave their pages on SQLite's free list, and the file keeps its length
        // until it is rebuilt. An empty list shows that this happened.
        EXPECT_EQ(store.query_int64("PRAGMA freelist_count").value(), 0);
        // A second clean-up with nothing to delete leaves the size as it is.
        ASSERT_TRUE(caller_->call(command, args).ok);
        EXPECT_LE(total_size(*caller_), after);
    }
}

TEST_F(StorageTest, AReaderHoldingTheLogDefersTheRebuildWithoutBlockingTheCleanup) {
    auto store = fresh_db();
    fill_old_task_logs(store, 2000);
    auto reader = db::connection::open_db(app_dir_ / "vextral.db");
    ASSERT_TRUE(reader);
    // A plain BEGIN takes no snapshot in SQLite; the first read does, so the count that follows is
    // a needed step and not just a check.
    ASSERT_TRUE(reader->exec("BEGIN"));
    ASSERT_EQ(rows(*reader, "baidu_task_logs"), 2000);  // the read transaction now pins the log

    auto size_before = total_size(*caller_);
    // In write-ahead mode a writer does not wait for readers, so the delete goes through in full
    // while the reader keeps its old view.
    EXPECT_EQ(caller_->result("cleanup_logs", {{"days", 7}})["task_logs_deleted"], 2000);
    // The rebuild waits: no copy of the database was appended to a log that cannot be emptied.
    EXPECT_GT(store.query_int64("PRAGMA freelist_count").value(), 0);

    ASSERT_TRUE(reader->exec("COMMIT"));
    // No rows are left to delete this time, yet the space must come back: the rebuild may not
    // depend on the same call having deleted something.
    ASSERT_TRUE(caller_->call("cleanup_logs", {{"days", 7}}).ok);
    EXPECT_LT(total_size(*caller_), size_before / 4);
}

TEST_F(StorageTest, CleanupSystemLogsByAgeKeepsTheOpenLogFileFoldersAndLinks) {
    // Without a log folder there is nothing to free, and cleaning must not create the folder.
    EXPECT_EQ(caller_->call("cleanup_system_logs", {{"days", 0}}), (vt::Answer{true, "0"}));
    EXPECT_FALSE(fs::exists(logs_));

    logging::Setup setup;
    setup.standard_error = false;
    setup.files = {{logs_, "vextral"}};
    logging::configure(std::move(setup));
    logging::info("vextral", "the active file is open");
    write_file(logs_ / "vextral_2020-01-01_00-00-00.log", 100);
    write_file(logs_ / "vextral_2023-11-13_00-00-00.log", 30);
    write_file(logs_ / "sub" / "inner.log", 7);
    write_file(home_.root() / "outside.log", 5);
    fs::create_symlink(home_.root() / "outside.log", logs_ / "link.log");
    set_mtime(logs_ / "vextral_2020-01-01_00-00-00.log", kNow - 10 * kDay);
    set_mtime(logs_ / "vextral_2023-11-13_00-00-00.log", kNow - kDay);
    // As old as the 2020 file, so by age it would be deleted with it; it has to be kept as the
    // file the logger is writing to.
    set_mtime(logs_ / "vextral.log", kNow - 10 * kDay);

    // The answer is the number of bytes freed. At 7 days only the 100-byte file, 10 days old, is
    // past the cutoff; at 0 days the 30-byte file, one day old, follows.
    EXPECT_EQ(caller_->call("cleanup_system_logs", {{"days", 7}}), (vt::Answer{true, "100"}));
    EXPECT_TRUE(fs::exists(logs_ / "vextral_2023-11-13_00-00-00.log"));
    EXPECT_EQ(caller_->call("cleanup_system_logs", {{"days", 0}}), (vt::Answer{true, "30"}));
    EXPECT_FALSE(fs::exists(logs_ / "vextral_2023-11-13_00-00-00.log"));
    EXPECT_TRUE(fs::exists(logs_ / "vextral.log"));
    EXPECT_TRUE(fs::exists(logs_ / "sub" / "inner.log"));
    EXPECT_TRUE(fs::is_symlink(logs_ / "link.log"));
    EXPECT_TRUE(fs::exists(home_.root() / "outside.log"));
    // Logging is configured for the whole process, so the setup that names this home's folder is
    // replaced before the home goes away.
    logging::configure({});
}

TEST_F(StorageTest, OpenLogDirCreatesTheFolderAndFailsWithoutADesktop) {
    // The folder is created before the attempt to open it, so it is there even though the command
    // fails.
    EXPECT_EQ(caller_->call("open_log_dir"), (vt::Answer{false, vt::quoted("打开目录失败: 没有图形桌面")}));
    EXPECT_TRUE(fs::is_directory(logs_));
}

TEST(DirSize, CountsRegularFilesOnlyAndFollowsNoLinks) {
    vt::TempDir dir;
    write_file(dir / "a.bin", 10);
    write_file(dir / "sub" / "b.bin", 20);
    write_file(dir / "sub" / "deeper" / "c.bin", 30);
    vt::TempDir elsewhere;
    write_file(elsewhere / "big.bin", 100000);
    fs::create_symlink(elsewhere / "big.bin", dir / "link-to-big");
    fs::create_directory_symlink(elsewhere.path(), dir / "link-to-folder");
    fs::create_directory_symlink(dir.path(), dir / "sub" / "loop");
    // The regular files add up to 10 + 20 + 30. Following either outside link would add 100000
    // bytes, and following loop would lead the walk back to its own root.
    EXPECT_EQ(commands::settings::dir_size(dir.path()), 60u);
    EXPECT_EQ(commands::settings::dir_size(dir / "missing"), 0u);
}
