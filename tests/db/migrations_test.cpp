/*
 * Runs the schema migrations on real SQLite files in temporary folders and checks the resulting
 * tables, the rows of _migrations, the log lines and the error texts. db::init_db is given a
 * folder and opens the database itself, while run_migrations works on a connection the test has
 * opened, so a test can stop after version one or hand in a broken list. Later tests look at what
 * opening a connection does to the file: its journal mode, permissions and locks. One of them
 * starts this same program again as a second process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "db/connection.h"
#include "db/init_db.h"
#include "db/migrations.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace vextral;
namespace vt = vextral::testing;
using vextral::db::Migration;

namespace {

// Returns the first column of each row. A statement that cannot be prepared fails the test and
// gives an empty list. An error while stepping ends the loop just as the last row does, so it
// shows up as a shorter list.
std::vector<std::string> strings(db::Connection& connection, const std::string& sql) {
    std::vector<std::string> values;
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement) << sql;
    if (!statement) return values;
    for (auto row = statement->step(); row && *row; row = statement->step()) values.push_back(statement->column_text(0));
    return values;
}

// An error fails the test but does not stop it: the caller goes on with -1, which none of the
// expected counts equals.
std::int64_t scalar(db::Connection& connection, const std::string& sql) {
    auto value = connection.query_int64(sql);
    EXPECT_TRUE(value) << sql << ": " << (value ? "" : value.error().text());
    return value.value_or(-1);
}

// The connection moves to the caller, whose scope decides when it closes. Several tests put it in
// a block of its own so that it is closed before the next step opens the file.
db::Connection open(const fs::path& path) {
    auto connection = db::connection::open_db(path);
    EXPECT_TRUE(connection) << (connection ? "" : connection.error().text());
    return std::move(*connection);
}

// Each test gets a new folder. db_file_ must be declared after dir_, which it is built from, and
// its name has to match the file init_db opens in that folder.
class MigrationsTest : public ::testing::Test {
protected:
    vt::TempDir dir_;
    fs::path db_file_ = dir_ / "vextral.db";
};

}  // namespace

TEST_F(MigrationsTest, AFreshFileGetsEveryMigrationInOrderWithTheirLogLines) {
    vt::LogCapture log;
    ASSERT_TRUE(db::init_db(dir_.path()));
    auto path_line = "[vextral::db][INFO] 数据库路径: \"" + db_file_.string() + "\"";
    // The whole log is compared, so one extra or moved line fails. Five migrations give two lines
    // each, with two lines before them and one after. A new migration changes this list, the
    // latest version here and in the next test, and the record counts further down.
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                                 path_line,
                                 "[vextral::db::migrations][INFO] 数据库迁移: 最新版本 5",
                                 "[vextral::db::migrations][INFO] 执行迁移 v1 [init_schema]",
                                 "[vextral::db::migrations][INFO] 迁移 v1 完成",
                                 "[vextral::db::migrations][INFO] 执行迁移 v2 [add_baidu_accounts_is_active]",
                                 "[vextral::db::migrations][INFO] 迁移 v2 完成",
                                 "[vextral::db::migrations][INFO] 执行迁移 v3 [add_share_monitor_share_index]",
                                 "[vextral::db::migrations][INFO] 迁移 v3 完成",
                                 "[vextral::db::migrations][INFO] 执行迁移 v4 [add_baidu_sync_tasks_last_source_key]",
                                 "[vextral::db::migrations][INFO] 迁移 v4 完成",
                                 "[vextral::db::migrations][INFO] 执行迁移 v5 [add_baidu_sync_execution_logs_files_unconfirmed]",
                                 "[vextral::db::migrations][INFO] 迁移 v5 完成",
                                 "[vextral::db][INFO] 数据库初始化完成",
                             }));
    auto connection = open(db_file_);
    EXPECT_EQ(strings(connection, "SELECT version || ' ' || name FROM _migrations ORDER BY version"),
              (std::vector<std::string>{"1 init_schema", "2 add_baidu_accounts_is_active",
                                        "3 add_share_monitor_share_index", "4 add_baidu_sync_tasks_last_source_key",
                                        "5 add_baidu_sync_execution_logs_files_unconfirmed"}));
    // The earliest time speaks for all the rows: if it is above the bound, the others are as well.
    EXPECT_GT(scalar(connection, "SELECT MIN(applied_at) FROM _migrations"), 1'600'000'000);
    // is_active stands last because SQLite puts an added column after the existing ones.
    EXPECT_EQ(strings(connection, "SELECT name FROM pragma_table_info('baidu_accounts')"),
              (std::vector<std::string>{"uk", "username", "photo", "bduss", "stoken", "last_login_at", "created_at",
                                        "updated_at", "is_active"}));
    EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM pragma_table_info('baidu_sync_tasks') WHERE name = 'last_source_key'"), 1);
    EXPECT_EQ(scalar(connection,
                     "SELECT COUNT(*) FROM pragma_table_info('baidu_sync_execution_logs') WHERE name = 'files_unconfirmed'"),
              1);
    // sqlite_sequence is SQLite's own table, which appears once a table uses AUTOINCREMENT.
    EXPECT_EQ(strings(connection, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (std::vector<std::string>{"_migrations", "auth_cache", "baidu_accounts", "baidu_share_metrics_snapshots",
                                        "baidu_share_monitor_config", "baidu_share_sekeys", "baidu_sync_execution_logs",
                                        "baidu_sync_file_records", "baidu_sync_tasks", "baidu_task_execution_history",
                                        "baidu_task_logs", "sqlite_sequence"}));
    // The name pattern leaves out the indexes SQLite makes for its own constraints, whose names
    // begin with sqlite_autoindex.
    EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'"), 16);
}

TEST_F(MigrationsTest, ASecondStartRunsNothing) {
    ASSERT_TRUE(db::init_db(dir_.path()));
    // The capture starts after the first run, so it holds only the lines of the second.
    vt::LogCapture log;
    ASSERT_TRUE(db::init_db(dir_.path()));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"数据库路径: \"" + db_file_.string() + "\"",
                                                        "数据库迁移: 最新版本 5", "数据库初始化完成"}));
}

TEST_F(MigrationsTest, AFileAtVersionOneGetsOnlyTheLaterMigrations) {
    {
        // first(1) cuts the list down to the first migration, which leaves the file as a program
        // that knew only version one would.
        auto connection = open(db_file_);
        ASSERT_TRUE(db::run_migrations(connection, db::migrations().first(1)));
        // Without column names the row must give a value for each column. Eight fit the
        // version-one table; after migration two there are nine and this insert would be refused.
        ASSERT_TRUE(connection.exec("INSERT INTO baidu_accounts VALUES (1, 'a', NULL, 'b', 's', 1, 1, 1)"));
    }
    vt::LogCapture log;
    ASSERT_TRUE(db::init_db(dir_.path()));
    auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "执行迁移 v1 [init_schema]"), 0);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "执行迁移 v2 [add_baidu_accounts_is_active]"), 1);
    auto connection = open(db_file_);
    // The row is older than the column, so the 1 read here is what migration two gives to accounts
    // already stored.
    EXPECT_EQ(scalar(connection, "SELECT is_active FROM baidu_accounts WHERE uk = 1"), 1);
    EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM _migrations"), 5);
}

TEST_F(MigrationsTest, AFailingMigrationIsRolledBackWithItsRecordAndTheNextStartSucceeds) {
    // The first statement of the batch succeeds and the second fails. Without a rollback the table
    // extra would be left behind and the next attempt would fail on creating it.
    const Migration broken_batch[] = {
        db::migrations()[0], db::migrations()[1],
        {3, "half_done", "CREATE TABLE extra (x INTEGER); INSERT INTO no_such_table VALUES (1);"}};
    // The batch runs to the end but its record cannot be written (as if the
    // process died between the two): the batch must go as well.
    const Migration broken_record[] = {
        db::migrations()[0], db::migrations()[1],
        {3, "half_done",
         "CREATE TABLE extra (x INTEGER);"
         "CREATE TRIGGER no_record BEFORE INSERT ON _migrations BEGIN SELECT RAISE(ABORT, 'disk full'); END;"}};
    // The repaired migration keeps version 3 and its name. It can only run if the failed attempt
    // left no record for that version.
    const Migration fixed[] = {db::migrations()[0], db::migrations()[1], {3, "half_done", "CREATE TABLE extra (x INTEGER);"}};

    for (auto broken : {std::span<const Migration>(broken_batch), std::span<const Migration>(broken_record)}) {
        vt::TempDir dir;
        auto connection = open(dir / "vextral.db");
        auto failed = db::run_migrations(connection, broken);
        ASSERT_FALSE(failed);
        // Two records remain because each migration is committed on its own; the failure of the
        // third does not undo the ones before it.
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM _migrations"), 2);
        // The trigger was made inside the failed batch and must vanish with it. If it stayed, it
        // would abort the record of the repaired run below.
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('extra', 'no_record')"), 0);
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM baidu_accounts"), 0);  // earlier work stays

        // The same connection is used again, so this also shows that the failed run left no
        // transaction open.
        ASSERT_TRUE(db::run_migrations(connection, fixed));
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM _migrations WHERE version = 3"), 1);
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM extra"), 0);
    }
    vt::TempDir dir;
    auto connection = open(dir / "vextral.db");
    auto failed = db::run_migrations(connection, broken_batch);
    // The message names the migration by version and name, and the cause carries SQLite's own
    // text.
    EXPECT_EQ(failed.error().message, "迁移 v3 [half_done] 失败");
    EXPECT_EQ(failed.error().cause, "no such table: no_such_table");
}

TEST_F(MigrationsTest, AColumnAlreadyPresentWithoutItsRecordFailsMigrationTwo) {
    {
        auto connection = open(db_file_);
        ASSERT_TRUE(db::run_migrations(connection, db::migrations().first(1)));
        // Running the text of migration two directly adds the column but writes no record, so
        // init_db still takes version 2 as due and tries to add the column again.
        ASSERT_TRUE(connection.exec(std::string(db::migrations()[1].sql)));
    }
    auto failed = db::init_db(dir_.path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "迁移 v2 [add_baidu_accounts_is_active] 失败");
    auto connection = open(db_file_);
    EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM _migrations WHERE version = 2"), 0);
}

TEST_F(MigrationsTest, TheSchemaTextRunsTwiceWithoutChange) {
    auto connection = open(db_file_);
    // The text goes straight to exec because run_migrations would skip a recorded version the
    // second time. Comparing the stored SQL catches both a changed and an additional table or
    // index.
    ASSERT_TRUE(connection.exec(std::string(db::migrations()[0].sql)));
    auto before = strings(connection, "SELECT sql FROM sqlite_master ORDER BY name");
    ASSERT_TRUE(connection.exec(std::string(db::migrations()[0].sql)));
    EXPECT_EQ(strings(connection, "SELECT sql FROM sqlite_master ORDER BY name"), before);
}

TEST_F(MigrationsTest, DefaultsAndConstraintsOfTheSchema) {
    ASSERT_TRUE(db::init_db(dir_.path()));
    auto connection = open(db_file_);
    // Only some columns are given, so the values read back next come from the defaults of the
    // schema.
    ASSERT_TRUE(connection.exec(
        "INSERT INTO baidu_sync_tasks (id, name, sync_type, source_config, source_selected_dirs, target_path, "
        "account_uk, created_at, updated_at) VALUES ('t', 'n', 'share', '{}', '[]', '/', 1, 1, 1)"));
    // Ten columns are joined into one string, so a single comparison covers them all. Read in
    // order, page_size is 1000, transfer_batch_size is 200 and max_concurrent_dirs is 5. A NULL in
    // any of them would turn the whole string into NULL.
    EXPECT_EQ(strings(connection, "SELECT enabled||' '||status||' '||schedule_type||' '||full_sync||' '||page_size||' '||"
                                  "transfer_batch_size||' '||max_concurrent_dirs||' '||total_runs||' '||"
                                  "total_files_synced||' '||sort_order FROM baidu_sync_tasks"),
              (std::vector<std::string>{"1 idle interval 0 1000 200 5 0 0 0"}));
    EXPECT_FALSE(connection.exec("INSERT INTO auth_cache (id, user_json) VALUES (2, '{}')"));
    ASSERT_TRUE(connection.exec("INSERT INTO baidu_share_sekeys (account_uk, surl, pwd, sekey, expires_at, updated_at) "
                                "VALUES (1, 's', 'p', 'k', 1, 1)"));
    // Only sekey differs from the row before. The refusal shows that one account, surl and pwd
    // cannot have two rows with different keys.
    EXPECT_FALSE(connection.exec("INSERT INTO baidu_share_sekeys (account_uk, surl, pwd, sekey, expires_at, updated_at) "
                                 "VALUES (1, 's', 'p', 'k2', 1, 1)"));
    ASSERT_TRUE(connection.exec("INSERT INTO baidu_share_monitor_config (account_uk, created_at, updated_at) VALUES (1, 1, 1)"));
    // Two defaults are packed into one number: enabled 0 and interval 3600 give 3600, while an
    // enabled of 1 would give 13600.
    EXPECT_EQ(scalar(connection, "SELECT enabled * 10000 + interval_seconds FROM baidu_share_monitor_config"), 3600);
}

TEST_F(MigrationsTest, OneSharesTrendIsReadThroughTheShareIndex) {
    ASSERT_TRUE(db::init_db(dir_.path()));
    auto connection = open(db_file_);
    // EXPLAIN QUERY PLAN does not run the query. It returns the planned steps, with their
    // description in the fourth column, which is index 3 below.
    auto statement = connection.prepare("EXPLAIN QUERY PLAN SELECT snapshot_time, v_cnt FROM baidu_share_metrics_snapshots "
                                        "WHERE account_uk = 1 AND share_id = 2 AND snapshot_time BETWEEN 3 AND 4 "
                                        "ORDER BY snapshot_time, id");
    ASSERT_TRUE(statement);
    std::string details;
    for (auto row = statement->step(); row && *row; row = statement->step()) details += statement->column_text(3) + "\n";
    // Both equalities and the time range have to appear in the index search. If the range were
    // missing, SQLite would read all snapshots of the share and filter them afterwards.
    EXPECT_NE(details.find("USING INDEX idx_sm_account_share_time (account_uk=? AND share_id=? AND snapshot_time>? AND "
                           "snapshot_time<?)"),
              std::string::npos)
        << details;
    // A temporary B-tree would mean a separate sort. Its absence shows that the index already
    // delivers the rows in the order asked for.
    EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
}

TEST_F(MigrationsTest, OpenDbSetsWalAndTheBusyTimeoutAndKeepsTheFilesPrivate) {
    auto connection = open(db_file_);
    EXPECT_EQ(strings(connection, "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
    EXPECT_EQ(scalar(connection, "PRAGMA busy_timeout"), 5000);
    // The write makes SQLite create the -wal and -shm files. They are checked while the connection
    // is open, because closing the last one normally removes them.
    ASSERT_TRUE(connection.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
    for (const auto* name : {"vextral.db", "vextral.db-wal", "vextral.db-shm"}) {
        ASSERT_TRUE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(fs::status(dir_ / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

// Run in a process of its own by the test below: one write to the database
// named by VEXTRAL_TEST_OTHER_DB, as a second tool on the file would make.
TEST(AnotherProcess, DISABLED_WritesOnceAndCloses) {
    const char* path = std::getenv("VEXTRAL_TEST_OTHER_DB");
    ASSERT_NE(path, nullptr);
    // The connection closes when this test ends, and that close is the step the parent test
    // depends on: it is when SQLite decides whether this was the last connection.
    auto other = db::connection::open_db(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("INSERT INTO t VALUES (2);"));
}

// Every settings command opens a connection of its own beside the stores'. If
// opening one dropped the POSIX locks the open ones hold, a connection of
// another process closing next would take itself for the last one, checkpoint
// and delete the write-ahead log under them, and the stores would read a
// malformed file.
TEST_F(MigrationsTest, OpeningAnotherConnectionLeavesTheOpenOnesTheirLocks) {
    // store stays open to the end, so its locks are the ones at stake. The second connection is
    // opened and closed at once, because POSIX drops all of a process's locks on a file when any
    // of its descriptors for that file is closed.
    auto store = open(db_file_);
    ASSERT_TRUE(store.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
    { auto settings_command = open(db_file_); }

    // A fresh program image: a forked copy would share this process's idea of the locks it holds.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("VEXTRAL_TEST_OTHER_DB", db_file_.c_str(), 1);
        // execv takes pointers to writable characters, so the arguments are arrays and not string
        // literals. The second flag is needed because the filter alone does not run a test named
        // DISABLED_.
        char filter[] = "--gtest_filter=AnotherProcess.DISABLED_WritesOnceAndCloses";
        char disabled[] = "--gtest_also_run_disabled_tests";
        char self[] = "/proc/self/exe";
        char* argv[] = {self, filter, disabled, nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If execv fails the child leaves with 127, and a failed check in its test also gives a
    // non-zero status. Either way the test stops here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(fs::exists(dir_ / "vextral.db-wal")) << "the other process took itself for the last connection";
    // One row is the parent's and one the child's. This also catches a child that ended with
    // status zero without having run its test.
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM t"), 2);
    EXPECT_EQ(strings(store, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
}

TEST_F(MigrationsTest, AnExistingDatabaseFileIsMadePrivate) {
    { auto first = open(db_file_); }
    // The mode is loosened while no connection is open, so the opening that follows has to tighten
    // a file it did not create.
    ASSERT_EQ(::chmod(db_file_.c_str(), 0644), 0);
    auto again = open(db_file_);
    EXPECT_EQ(fs::status(db_file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MigrationsTest, OpenDbRefusesPathsThatAreNotPlainUtf8Text) {
    // The length is passed so that the string keeps its zero byte: 3 letters, the zero and 7 more
    // characters make 11. Without it the path would end at "bad".
    EXPECT_FALSE(db::connection::open_db(fs::path(std::string("bad\0name.db", 11))));
    EXPECT_FALSE(db::connection::open_db(dir_ / "\xff\xfe.db"));
    // The refusal must come before SQLite touches the disk, so no file of that name may be left.
    EXPECT_FALSE(fs::exists(dir_ / "\xff\xfe.db"));
    // A missing parent folder is an error; opening the database does not create it.
    EXPECT_FALSE(db::connection::open_db(dir_ / "missing-folder" / "vextral.db"));
}

TEST(QuoteIdentifier, DoublesEmbeddedQuotes) {
    EXPECT_EQ(db::quote_identifier("baidu_task_logs"), "\"baidu_task_logs\"");
    // Inside a quoted SQL identifier a double quote is written twice, so the name cannot end
    // early.
    EXPECT_EQ(db::quote_identifier("we\"ird"), "\"we\"\"ird\"");
}
