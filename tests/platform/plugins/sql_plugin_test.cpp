/*
 * Runs the SQL plugin's load, select and execute commands against a real SQLite file in a
 * temporary folder. The fixture makes the database with plain SQLite, registers the plugins, and
 * unwraps the router's answer so that tests see just a value or an error. The tests pin value
 * binding, the limit to one database file, the file's mode and journal, and the form of the
 * results.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sqlite3.h>

#include "platform/plugins/plugin_router.h"
#include "support/temp_dir.h"

using namespace vextral::platform;
using vextral::testing::TempDir;

namespace {

class SqlPluginTest : public ::testing::Test {
protected:
    // The table exists before the plugin first opens the file. The mode is set to 0644 on purpose,
    // so that a later 0600 can only come from the plugin.
    SqlPluginTest() {
        sqlite3* db = nullptr;
        sqlite3_open(db_file().c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT, quota REAL, avatar BLOB)", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        ::chmod(db_file().c_str(), 0644);
        install_plugins(router_, {.db_path = [this] { return db_file(); },
                                  .store_dir = dir_.path(),
                                  .headless = true,
                                  .version = "1"});
    }

    std::filesystem::path db_file() const { return dir_ / "vextral.db"; }
    std::string db() const { return "sqlite:" + db_file().string(); }

    // Folds the router's two layers into one: an unknown command becomes the error "not found",
    // otherwise the plugin's own result is passed on.
    PluginResult call(const std::string& command, nlohmann::json args) {
        auto result = router_.invoke("plugin:sql|" + command, args, false);
        if (!result) return std::unexpected("not found");
        return *result;
    }

    // Declared before router_, so the folder is there when the constructor builds the database and
    // outlives the router at destruction.
    TempDir dir_;
    PluginRouter router_;
};

TEST_F(SqlPluginTest, ValuesAreBoundNeverSplicedIntoTheSql) {
    ASSERT_EQ(call("load", {{"db", db()}}).value(), db());
    // Holds both kinds of quote and a complete DROP statement, so splicing it into the SQL text
    // would break the statement or lose the table.
    const std::string hostile = "O'Brien\"); DROP TABLE accounts; --";
    auto inserted = call("execute", {{"db", db()},
                                     {"query", "INSERT INTO accounts(name, quota, avatar) VALUES ($1, $2, $3)"},
                                     {"values", {hostile, 1.5, nullptr}}});
    ASSERT_TRUE(inserted) << inserted.error();
    // The pair is rows changed and last inserted row id. The UPDATE below gives [2,2]: it changes
    // two rows, and the last insert still has id 2.
    EXPECT_EQ(inserted->dump(), "[1,1]");
    ASSERT_TRUE(call("execute", {{"db", db()},
                                 {"query", "INSERT INTO accounts(name, avatar) VALUES ($1, x'00ff10')"},
                                 {"values", {"second"}}}));

    auto rows = call("select", {{"db", db()},
                                {"query", "SELECT id, name, quota, avatar FROM accounts WHERE name = $1 OR id = $2"},
                                {"values", {hostile, 2}}});
    ASSERT_TRUE(rows) << rows.error();
    // Parsing and dumping again removes the layout of the literal, while ordered_json keeps the
    // columns in SELECT order. The blob x'00ff10' comes back as the byte values 0, 255 and 16.
    EXPECT_EQ(rows->dump(), nlohmann::ordered_json::parse(
                                R"([{"id":1,"name":"O'Brien\"); DROP TABLE accounts; --","quota":1.5,"avatar":null},
                                    {"id":2,"name":"second","quota":null,"avatar":[0,255,16]}])")
                                .dump());

    auto updated = call("execute", {{"db", db()}, {"query", "UPDATE accounts SET quota = $1"}, {"values", {7}}});
    EXPECT_EQ(updated->dump(), "[2,2]");
}

TEST_F(SqlPluginTest, OnlyTheApplicationDatabaseOpens) {
    // The second path climbs out of the temporary folder, so having the right file name is not
    // enough.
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
        // Select names its own database, so it has to refuse the path as load does.
        auto selected = call("select", {{"db", db}, {"query", "SELECT 1"}, {"values", nlohmann::json::array()}});
        EXPECT_FALSE(selected) << db;
    }
    // SQLite creates a missing file when it opens one for writing, so its absence shows the path
    // was refused before that.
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
}

TEST_F(SqlPluginTest, SqlCannotReachOtherFiles) {
    // Both statements name a second file inside the SQL itself, where a check of the db argument
    // does not see it.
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
    // SQLite treats an unbound parameter as NULL, so without the plugin's check the row would have
    // been inserted. The count of 0 shows that nothing ran.
    auto rows = call("select", {{"db", db()}, {"query", "SELECT count(*) AS n FROM accounts"}, {"values", {}}});
    EXPECT_EQ(rows->dump(), R"([{"n":0}])");
}

}  // namespace
