/*
 * Exercises the SQL plugin against a real SQLite file, from ordinary queries to statements it must
 * refuse or cut short. Tests go through the fixture's sql and call helpers to the router, and some
 * then look at the disk or open the file with plain SQLite to confirm the effect. The time limit
 * is tested by moving a fake clock while a query runs on another thread, and stopping by calling
 * the router's stop during such a query.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <sys/stat.h>

#include <sqlite3.h>

#include "plugins/plugin_router.h"
#include "support/temp_dir.h"

using namespace vextral::platform;
using namespace vextral::plugins;
using vextral::testing::TempDir;

namespace {

class SqlPluginTest : public ::testing::Test {
protected:
    // The clock is a parameter so that a derived fixture can control the time limit. The file is
    // left at 0644, which makes the plugin's tightening to 0600 visible.
    explicit SqlPluginTest(std::shared_ptr<vextral::runtime::Clock> clock = vextral::runtime::system_clock()) {
        sqlite3* db = nullptr;
        sqlite3_open(db_file().c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT, quota REAL, avatar BLOB)", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        ::chmod(db_file().c_str(), 0644);
        install_plugins(router_, {.db_path = [this] { return db_file(); },
                                  .app_data_dir = dir_.path(),
                                  .headless = true,
                                  .version = "1",
                                  .clock = std::move(clock)});
    }

    std::filesystem::path db_file() const { return dir_ / "vextral.db"; }
    std::string db() const { return "sqlite:" + db_file().string(); }

    // Shorthand for statements without parameters, always on the application database.
    PluginResult sql(const std::string& command, const std::string& query) {
        return call(command, {{"db", db()}, {"query", query}, {"values", nlohmann::json::array()}});
    }

    // An unknown command turns into the error "not found", so tests handle one result instead of
    // the router's two layers. Some tests call this from a second thread.
    PluginResult call(const std::string& command, nlohmann::json args) {
        auto result = router_.invoke("plugin:sql|" + command, args, false);
        if (!result) return std::unexpected("not found");
        return *result;
    }

    // Must stay ahead of router_: members are destroyed in reverse, so the router goes before the
    // folder holding its database.
    TempDir dir_;
    PluginRouter router_;
};

TEST_F(SqlPluginTest, ValuesAreBoundNeverSplicedIntoTheSql) {
    ASSERT_EQ(call("load", {{"db", db()}}).value(), db());
    // Quotes of both kinds and a whole DROP statement: harmless as a bound value, destructive if
    // pasted into the query.
    const std::string hostile = "O'Brien\"); DROP TABLE accounts; --";
    auto inserted = call("execute", {{"db", db()},
                                     {"query", "INSERT INTO accounts(name, quota, avatar) VALUES ($1, $2, $3)"},
                                     {"values", {hostile, 1.5, nullptr}}});
    ASSERT_TRUE(inserted) << inserted.error();
    // Rows changed, then the last inserted row id. The later UPDATE changes two rows and inserts
    // none, so its second number stays at 2.
    EXPECT_EQ(inserted->dump(), "[1,1]");
    ASSERT_TRUE(call("execute", {{"db", db()},
                                 {"query", "INSERT INTO accounts(name, avatar) VALUES ($1, x'00ff10')"},
                                 {"values", {"second"}}}));

    auto rows = call("select", {{"db", db()},
                                {"query", "SELECT id, name, quota, avatar FROM accounts WHERE name = $1 OR id = $2"},
                                {"values", {hostile, 2}}});
    ASSERT_TRUE(rows) << rows.error();
    // Compared as compact text, which also fixes the column order. Blobs are returned as arrays of
    // byte values, so x'00ff10' reads [0,255,16].
    EXPECT_EQ(rows->dump(), nlohmann::ordered_json::parse(
                                R"([{"id":1,"name":"O'Brien\"); DROP TABLE accounts; --","quota":1.5,"avatar":null},
                                    {"id":2,"name":"second","quota":null,"avatar":[0,255,16]}])")
                                .dump());

    auto updated = call("execute", {{"db", db()}, {"query", "UPDATE accounts SET quota = $1"}, {"values", {7}}});
    EXPECT_EQ(updated->dump(), "[2,2]");
}

TEST_F(SqlPluginTest, OnlyTheApplicationDatabaseOpens) {
    // Covers a neighbour file, a path that climbs to the parent folder but ends in the right name,
    // a relative climb, a system file and a missing scheme.
    const std::string refused[] = {
        "sqlite:" + (dir_ / "other.db").string(),
        "sqlite:" + (dir_ / "sub" / ".." / ".." / "vextral.db").string(),
        "sqlite:../vextral.db",
        "sqlite:/etc/passwd",
        db_file().string(),  // no scheme
    };
    for (const auto& db : refused) {
        auto loaded = call("load", {{"db", db}});
        EXPECT_FALSE(loaded) << db;
        // Tried after the failed load, as select takes the path itself and must check it too.
        auto selected = call("select", {{"db", db}, {"query", "SELECT 1"}, {"values", nlohmann::json::array()}});
        EXPECT_FALSE(selected) << db;
    }
    // Opening a missing database for writing creates it, so no file means no attempt was made.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other.db"));
    // A relative name inside the application-data folder is the same file.
    EXPECT_TRUE(call("load", {{"db", "sqlite:vextral.db"}}));
}

TEST_F(SqlPluginTest, OpeningKeepsTheFilePrivateInWriteAheadLogMode) {
    ASSERT_TRUE(call("load", {{"db", db()}}));
    struct stat info{};
    ASSERT_EQ(::stat(db_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto mode = call("select", {{"db", db()}, {"query", "PRAGMA journal_mode"}, {"values", nlohmann::json::array()}});
    EXPECT_EQ(mode->dump(), R"([{"journal_mode":"wal"}])");
    // A write makes SQLite create the -wal and -shm files checked next. They take their mode from
    // the database file, so it has to be tightened before they appear.
    ASSERT_TRUE(call("execute", {{"db", db()}, {"query", "INSERT INTO accounts(name) VALUES ($1)"}, {"values", {"a"}}}));
    for (const char* suffix : {"-wal", "-shm"}) {
        auto companion = db_file().string() + suffix;
        ASSERT_EQ(::stat(companion.c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
}

TEST_F(SqlPluginTest, SqlCannotReachOtherFiles) {
    // Here the foreign path is part of the statement, while the db argument is the permitted one.
    const std::string queries[] = {
        "ATTACH DATABASE '" + (dir_ / "stolen.db").string() + "' AS stolen",
        "VACUUM INTO '" + (dir_ / "copy.db").string() + "'",
    };
    for (const auto& query : queries) {
        EXPECT_FALSE(call("execute", {{"db", db()}, {"query", query}, {"values", nlohmann::json::array()}})) << query;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "stolen.db"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "copy.db"));
}

TEST_F(SqlPluginTest, AParameterWithoutAValueIsAnError) {
    auto result = call("execute", {{"db", db()},
                                   {"query", "INSERT INTO accounts(name, quota) VALUES ($1, $2)"},
                                   {"values", {"only one"}}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "SQL 参数 $2 没有对应的值");
    // An unbound parameter counts as NULL in SQLite, so a missing check would show up here as one
    // inserted row.
    auto rows = call("select", {{"db", db()}, {"query", "SELECT count(*) AS n FROM accounts"}, {"values", {}}});
    EXPECT_EQ(rows->dump(), R"([{"n":0}])");
}

// A statement to be refused, with the command that would normally carry it.
struct Hostile {
    std::string command;
    std::string query;
};

TEST_F(SqlPluginTest, NativeCodeTheSchemaAndOtherPragmasAreOutOfReach) {
    const Hostile refused[] = {
        {"select", "SELECT hex(fts3_tokenizer('simple')) AS p"},
        {"select", "SELECT fts3_tokenizer('probe', X'4141414141414141') AS r"},
        {"execute", "CREATE VIRTUAL TABLE t USING fts3(x, tokenize=simple)"},
        {"execute", "CREATE VIRTUAL TABLE t5 USING fts5(x)"},
        {"execute", "PRAGMA writable_schema=ON"},
        {"execute", "UPDATE sqlite_master SET sql='CREATE TABLE accounts(' WHERE name='accounts'"},
        {"execute", "PRAGMA journal_mode=DELETE"},
        {"execute", "PRAGMA user_version=7"},
        {"execute", "PRAGMA trusted_schema=ON"},
        {"select", "SELECT load_extension('libc.so.6') AS x"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(sql(c.command, c.query)) << c.query;
    }
    // Reading pragmas of the table layout still answer, and so do the rows.
    auto layout = sql("select", "PRAGMA table_info(accounts)");
    // One row for each of the four columns of accounts.
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->size(), 4u);
    // Reading is allowed, and the 0 shows that the refused assignment of 7 had no effect.
    EXPECT_EQ(sql("select", "PRAGMA user_version")->dump(), R"([{"user_version":0}])");
    ASSERT_TRUE(sql("execute", "INSERT INTO accounts(name) VALUES ('a')"));

    // The file is intact for the program's own connection: same schema, the row there.
    sqlite3* own = nullptr;
    // A plain connection sees the file without the plugin's restrictions, so it shows the stored
    // state.
    ASSERT_EQ(sqlite3_open(db_file().c_str(), &own), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(own, "SELECT sql FROM sqlite_master WHERE name='accounts'", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // SQLite owns the text only until the statement is finalized, so it is copied into a string
    // first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
              "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT, quota REAL, avatar BLOB)");
    sqlite3_finalize(statement);
    sqlite3_close(own);
    // The pattern matches t and t5 as well as the helper tables that full-text search creates
    // under those prefixes.
    EXPECT_EQ(sql("select", "SELECT count(*) AS n FROM sqlite_master WHERE type='table' AND name LIKE 't%'")->dump(),
              R"([{"n":0}])");
}

// The recursion has no end and count(*) gives no row before its input ends, so the query stays
// inside a single step and has to be interrupted there.
constexpr const char* kEndless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

// Built before the plugin test, so the plugins get this clock.
struct WithFakeClock {
    std::shared_ptr<vextral::runtime::FakeClock> clock_ = std::make_shared<vextral::runtime::FakeClock>();
};

// Bases are built in the order listed, so WithFakeClock must stay first; otherwise clock_ would be
// passed on before it exists.
class SqlTimeLimitTest : protected WithFakeClock, public SqlPluginTest {
protected:
    SqlTimeLimitTest() : SqlPluginTest(clock_) {}
};

TEST_F(SqlTimeLimitTest, AStatementEndsWithAClearErrorAfterTenSeconds) {
    ASSERT_TRUE(call("load", {{"db", db()}}));
    // Runs on its own thread because this one has to move the clock meanwhile.
    auto endless = std::async(std::launch::async, [&] { return sql("select", kEndless); });
    // The statement runs on until ten seconds of the clock have passed since it began.
    std::chrono::milliseconds advanced{0};
    // Each round waits 2 ms of real time and moves the clock by 500 ms, so ten seconds take at
    // least 20 rounds, about 40 ms.
    while (endless.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        clock_->advance(std::chrono::milliseconds(500));
        advanced += std::chrono::milliseconds(500);
        // Keeps the loop finite if the limit does not work: one hour of clock time is 7200 rounds.
        ASSERT_LT(advanced, std::chrono::hours(1));
    }
    auto result = endless.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "SQL 语句执行超过 10 秒，已中止");
    // Only a lower bound holds, since the clock may already have moved before the statement began.
    EXPECT_GE(advanced, std::chrono::seconds(10));
    // The connection goes on serving.
    EXPECT_EQ(sql("select", "SELECT 1 AS one")->dump(), R"([{"one":1}])");
}

TEST_F(SqlPluginTest, StopEndsARunningStatementAndEveryLaterOne) {
    ASSERT_TRUE(call("load", {{"db", db()}}));
    auto endless = std::async(std::launch::async, [&] { return sql("select", kEndless); });
    // Most likely the statement runs by now; stopping before it began ends it too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Called while the other thread is inside the query, so stop must be able to interrupt it from
    // outside.
    router_.stop();
    ASSERT_EQ(endless.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto result = endless.get();
    ASSERT_FALSE(result);
    // The time limit could also end the query; the beginning of the text shows that stopping did
    // it.
    EXPECT_TRUE(result.error().starts_with("程序正在退出")) << result.error();
    // Stopping is lasting: even a trivial statement is refused afterwards.
    EXPECT_FALSE(sql("select", "SELECT 1"));
}

}  // namespace
