/*
 * Runs the application's start-up inside the test process against an isolated home folder, and
 * checks what it leaves behind: folders, databases, services, log lines and events. The fixture
 * starts with an empty set of services, each test prepares files in the home where it needs them,
 * and setup_app then fills the services in. Log records are compared as whole lines, which makes
 * their wording and number part of the expectation. The legacy rename is also tested by itself on
 * plain temporary folders.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/legacy_database.h"
#include "app/setup.h"
#include "baidu_sync/scheduler.h"
#include "share_monitor/share_monitor_db.h"
#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/share/batch_share_executor.h"
#include "platform/crash_report.h"
#include "db/connection.h"
#include "support/isolated_home.h"
#include "runtime/background_task.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vextral;
namespace vt = vextral::testing;

namespace {

// Creates missing parent folders and replaces any earlier content. The stream is a temporary, so
// the text is flushed and the file closed by the end of the statement.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a content
// mismatch in the caller.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// home_ is declared first, so it exists before the services and goes after them, and app_dir_ can
// be derived from it. The destructor stops what start-up set going before any member is destroyed.
class SetupTest : public ::testing::Test {
protected:
    ~SetupTest() override {
        // The sync scheduler's loop would outlive the test.
        if (services_.sync_scheduler) services_.sync_scheduler->shutdown();
        // Background work gets up to five seconds to end while the home folder, the log capture
        // and the services still exist.
        runtime::wait_for_background_tasks(5s);
    }

    vt::IsolatedHome home_;
    vt::LogCapture log_;
    services::AppServices services_;
    fs::path app_dir_ = home_.app_dir();
};

}  // namespace

TEST_F(SetupTest, AFirstStartMakesThePrivateDataFolderAndAMigratedDatabase) {
    app::setup_app(services_);
    // Masked to the permission bits, the mode must equal owner_all: full access for the owner and
    // none for group or others.
    EXPECT_EQ(fs::status(app_dir_).permissions() & fs::perms::all, fs::perms::owner_all);
    auto connection = db::connection::open_db(app_dir_ / "vextral.db");
    ASSERT_TRUE(connection);
    // value_or(0) turns a failed query into 0, which cannot match the five recorded migrations.
    EXPECT_EQ(connection->query_int64("SELECT COUNT(*) FROM _migrations").value_or(0), 5);
    ASSERT_TRUE(services_.share_monitor_db);
    EXPECT_TRUE(services_.share_monitor_db->available_dates(1));
    auto records = log_.records();
    EXPECT_EQ(count(records, "[vextral][INFO] 数据目录: " + app_dir_.string()), 1u);
    EXPECT_EQ(count(records, "[vextral::db][INFO] 数据库初始化完成"), 1u);
    EXPECT_EQ(count(records, "[vextral][INFO] 批量处理执行器初始化成功"), 1u);
    EXPECT_EQ(services_.events->subscribe()->next(0ms), std::nullopt);  // no crash log, no event
}

TEST_F(SetupTest, TheSyncStoreAndSchedulerStartWithTheMainWindowHeadlessToo) {
    app::setup_app(services_);
    ASSERT_TRUE(services_.sync_db && services_.sync_scheduler);
    auto records = log_.records();
    for (const char* line : {"[vextral][INFO] 百度同步调度器初始化成功", "[vextral][INFO] 百度同步调度器窗口引用已设置",
                             "[vextral][INFO] 百度同步调度器后台轮询已启动"}) {
        EXPECT_EQ(count(records, line), 1u) << line;
    }
    // The window is set, so run-now starts; with no executor installed the run says why it did nothing.
    auto id = services_.sync_db
                  ->create_task({.name = "n", .sync_type = "share", .source_config = "{}", .target_path = "/t",
                                 .account_uk = 1, .schedule_type = "interval"})
                  .value();
    EXPECT_EQ(services_.sync_scheduler->run_task_now(id).value(), id);
    // The run goes on in the background; it gets up to 100 times 20 ms, two seconds, before the
    // stored task is read.
    for (int i = 0; i < 100 && services_.sync_scheduler->is_running(id); ++i) std::this_thread::sleep_for(20ms);
    auto task = services_.sync_db->get_task(id).value().value();
    // The task goes back to idle even though its run did nothing, and the reason is kept in the
    // stored error message.
    EXPECT_EQ(task.status, "idle");
    EXPECT_EQ(task.last_error_message, "同步执行器尚未安装");
}

TEST_F(SetupTest, TheExecutorsAndTheSchedulerAreBuiltInTheirOrder) {
    app::setup_app(services_);
    EXPECT_TRUE(services_.insert_ads_executor && services_.clean_ads_executor && services_.batch_share_executor);
    const std::vector<std::string> lines = {
        "[vextral][INFO] 数据目录: " + app_dir_.string(), "[vextral][INFO] 批量处理执行器初始化成功",
        "[vextral][INFO] 百度转存执行器初始化成功",     "[vextral][INFO] 智能转链执行器初始化成功",
        "[vextral][INFO] 插广告执行器初始化成功",       "[vextral][INFO] 清广告执行器初始化成功",
        "[vextral][INFO] 批量分享执行器初始化成功",     "[vextral][INFO] 百度同步调度器初始化成功",
        "[vextral][INFO] 百度同步调度器窗口引用已设置", "[vextral][INFO] 百度同步调度器后台轮询已启动",
    };
    std::vector<std::string> built;
    // Keeps just the expected lines, in the order they were logged. Other records may come between
    // them, but a missing, repeated or swapped line makes the two lists differ.
    for (const auto& record : log_.records()) {
        if (std::find(lines.begin(), lines.end(), record) != lines.end()) built.push_back(record);
    }
    EXPECT_EQ(built, lines);
}

TEST(LegacyDatabase, IsRenamedOnlyWhereTheNewNameIsFree) {
    // The after lists must be written in sorted order, since the names found are sorted before
    // comparing. The last two cases stay untouched: in one the new name is taken, in the other
    // there is a companion file but no database to rename.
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
        // Each file holds its own original name as content, so a renamed file can still be traced
        // to where it came from.
        for (const auto& name : c.present) write_file(dir / name, name);
        app::rename_legacy_database(dir.path());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after);
        // Both cases that log a rename include a -wal file, so this check can be made for either
        // of them.
        if (c.logged) {
            EXPECT_EQ(read_file(dir / "vextral.db-wal"), "netdisk.db-wal");  // the companion followed
        }
        EXPECT_EQ(log.records(), c.logged ? std::vector<std::string>{"[vextral][INFO] 已迁移数据库: netdisk.db → vextral.db"}
                                          : std::vector<std::string>{});
    }
}

TEST_F(SetupTest, TheLegacyDatabaseIsTheOneThatGetsMigrated) {
    {
        // The folder is made here because start-up has not run yet. The scope closes the
        // connection before setup_app renames the file beneath it.
        fs::create_directories(app_dir_);
        auto legacy = db::connection::open_db(app_dir_ / "netdisk.db");
        ASSERT_TRUE(legacy);
        ASSERT_TRUE(legacy->exec("CREATE TABLE marker (x); INSERT INTO marker VALUES (42);"));
    }
    app::setup_app(services_);
    auto connection = db::connection::open_db(app_dir_ / "vextral.db");
    ASSERT_TRUE(connection);
    // The marker value 42 shows that the old content is there under the new name. A fresh database
    // would have no marker table, and the query would fall back to 0.
    EXPECT_EQ(connection->query_int64("SELECT x FROM marker").value_or(0), 42);
    EXPECT_FALSE(fs::exists(app_dir_ / "netdisk.db"));
}

TEST_F(SetupTest, ALeftOverCrashLogReachesAPageThatConnectsLater) {
    const std::string report = "\n  === CRASH REPORT ===\nMessage: 中\n=== END ===\n\n";
    // The first call creates the crash log and its folder; its text is then replaced by a known
    // report so that the payload can be compared exactly.
    platform::write_crash_report(home_.crash_log(), "x", "a.cpp:1:1");
    write_file(home_.crash_log(), report);
    app::setup_app(services_);
    EXPECT_EQ(read_file(home_.crash_log()), report);  // left for the interface to send
    EXPECT_EQ(count(log_.records(), "[vextral][WARN] 检测到待上报的崩溃日志"), 1u);
    // The subscription starts after setup_app has returned, so the event must have been held for a
    // late subscriber. Since next(0ms) does not wait, it has to be there already.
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
    // A file of nothing but whitespace must cause neither the warning nor an event.
    EXPECT_EQ(services_.events->subscribe()->next(0ms), std::nullopt);
}

TEST_F(SetupTest, ACustomFolderThatHoldsNoUsableDatabaseEndsTheStartWithAFatalError) {
    // The custom data folder is a file: the database cannot be opened there, and
    // no new, empty database appears in the default folder in its place.
    auto custom = home_.root() / "not-a-folder";
    write_file(custom, "x");
    write_file(app_dir_ / "store.json", nlohmann::json{{"custom_data_path", custom.string()}}.dump());
    // setup_app ends the process here, so the exit check runs it in a child. This process's
    // services_ stay unfilled, but files written by the child are visible to the checks below.
    EXPECT_EXIT(app::setup_app(services_), ::testing::ExitedWithCode(101), "Message: Failed to init database");
    // The default folder does exist, as store.json was written there, so the missing database is
    // not merely due to a missing folder.
    EXPECT_FALSE(fs::exists(app_dir_ / "vextral.db"));
    EXPECT_NE(read_file(home_.crash_log()).find("Message: Failed to init database\n"), std::string::npos);
}
