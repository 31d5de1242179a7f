#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/legacy_database.h"
#include "app/setup.h"
#include "platform/crash_report.h"
#include "db/connection.h"
#include "support/isolated_home.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vextral;
namespace vt = vextral::testing;

namespace {

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class SetupTest : public ::testing::Test {
protected:
    vt::IsolatedHome home_;
    vt::LogCapture log_;
    app::AppServices services_;
    fs::path app_dir_ = home_.app_dir();
};

}  // namespace

TEST_F(SetupTest, AFirstStartMakesThePrivateDataFolderAndAMigratedDatabase) {
    app::setup_app(services_);
    EXPECT_EQ(fs::status(app_dir_).permissions() & fs::perms::all, fs::perms::owner_all);
    auto connection = db::connection::open_db(app_dir_ / "vextral.db");
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->query_int64("SELECT COUNT(*) FROM _migrations").value_or(0), 2);
    auto records = log_.records();
    EXPECT_EQ(count(records, "[vextral][INFO] 数据目录: " + app_dir_.string()), 1u);
    EXPECT_EQ(count(records, "[vextral::db][INFO] 数据库初始化完成"), 1u);
    EXPECT_EQ(count(records, "[vextral][INFO] 批量处理执行器初始化成功"), 1u);
    EXPECT_EQ(services_.events->subscribe()->next(0ms), std::nullopt);  // no crash log, no event
}

TEST(LegacyDatabase, IsRenamedOnlyWhereTheNewNameIsFree) {
    struct Case {
        std::vector<std::string> present, after;
        bool logged;
    } cases[] = {
        {{"netdisk.db", "netdisk.db-wal", "netdisk.db-shm"}, {"vextral.db", "vextral.db-shm", "vextral.db-wal"}, true},
        {{"netdisk.db", "netdisk.db-wal"}, {"vextral.db", "vextral.db-wal"}, true},
        {{"netdisk.db", "vextral.db"}, {"netdisk.db", "vextral.db"}, false},
        {{"netdisk.db-wal"}, {"netdisk.db-wal"}, false},
    };
    for (const auto& c : cases) {
        vt::TempDir dir;
        vt::LogCapture log;
        for (const auto& name : c.present) write_file(dir / name, name);
        app::rename_legacy_database(dir.path());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after);
        if (c.logged) {
            EXPECT_EQ(read_file(dir / "vextral.db-wal"), "netdisk.db-wal");  // the companion followed
        }
        EXPECT_EQ(log.records(), c.logged ? std::vector<std::string>{"[vextral][INFO] 已迁移数据库: netdisk.db → vextral.db"}
                                          : std::vector<std::string>{});
    }
}

TEST_F(SetupTest, TheLegacyDatabaseIsTheOneThatGetsMigrated) {
    {
        fs::create_directories(app_dir_);
        auto legacy = db::connection::open_db(app_dir_ / "netdisk.db");
        ASSERT_TRUE(legacy);
        ASSERT_TRUE(legacy->exec("CREATE TABLE marker (x); INSERT INTO marker VALUES (42);"));
    }
    app::setup_app(services_);
    auto connection = db::connection::open_db(app_dir_ / "vextral.db");
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->query_int64("SELECT x FROM marker").value_or(0), 42);
    EXPECT_FALSE(fs::exists(app_dir_ / "netdisk.db"));
}

TEST_F(SetupTest, ALeftOverCrashLogReachesAPageThatConnectsLater) {
    const std::string report = "\n  === CRASH REPORT ===\nMessage: 中\n=== END ===\n\n";
    platform::write_crash_report(home_.crash_log(), "x", "a.cpp:1:1");
    write_file(home_.crash_log(), report);
    app::setup_app(services_);
    EXPECT_EQ(read_file(home_.crash_log()), report);  // left for the interface to send
    EXPECT_EQ(count(log_.records(), "[vextral][WARN] 检测到待上报的崩溃日志"), 1u);
    auto page = services_.events->subscribe();
    auto event = page->next(0ms);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "crash-detected");
    EXPECT_EQ(event->payload_json, nlohmann::json(report).dump());
}

TEST_F(SetupTest, ABlankCrashLogIsNotReported) {
    platform::write_crash_report(home_.crash_log(), "x", "a.cpp:1:1");  // makes the private folder
    write_file(home_.crash_log(), "  \n\t\n");
    app::setup_app(services_);
    EXPECT_EQ(count(log_.records(), "[vextral][WARN] 检测到待上报的崩溃日志"), 0u);
    EXPECT_EQ(services_.events->subscribe()->next(0ms), std::nullopt);
}

TEST_F(SetupTest, ACustomFolderThatHoldsNoUsableDatabaseEndsTheStartWithAFatalError) {
    // The custom data folder is a file: the database cannot be opened there, and
    // no new, empty database appears in the default folder in its place.
    auto custom = home_.root() / "not-a-folder";
    write_file(custom, "x");
    write_file(app_dir_ / "store.json", nlohmann::json{{"custom_data_path", custom.string()}}.dump());
    EXPECT_EXIT(app::setup_app(services_), ::testing::ExitedWithCode(101), "Message: Failed to init database");
    EXPECT_FALSE(fs::exists(app_dir_ / "vextral.db"));
    EXPECT_NE(read_file(home_.crash_log()).find("Message: Failed to init database\n"), std::string::npos);
}
