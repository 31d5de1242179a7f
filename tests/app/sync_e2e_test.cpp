// Sync tasks in the real program, headless: what start-up repairs, a run
// started over the bridge, and a clean exit.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "db/init_db.h"
#include "support/child_process.h"
#include "support/program_under_test.h"
#include "support/temp_dir.h"

using vextral::testing::ChildProcess;
using vextral::testing::TempDir;
using nlohmann::json;

namespace {

// Plants a task and a log entry that are both marked running, starts the program on that data and
// follows the task through two stages: the repair at start-up, then a run requested over the
// bridge. The run is expected to fail for want of a stored account, which is enough to show that
// an executor took it up.
TEST(SyncEndToEnd, StartRepairsLeftOverRunsAndRunNowWorksHeadless) {
    TempDir home;
    auto data = home / "data" / "vextral";
    std::filesystem::create_directories(data);
    // The schema has to exist before the raw inserts, and the data folder before the schema.
    ASSERT_TRUE(vextral::db::init_db(data));
    {
        // The scope closes this connection before the program opens the same database.
        auto raw = vextral::db::connection::open_db(data / vextral::db::kDatabaseFileName).value();
        // A task and its run that an ended process left "running".
        ASSERT_TRUE(raw.exec(
            "INSERT INTO baidu_sync_tasks (id, name, sync_type, enabled, status, source_config, source_selected_dirs, "
            "target_path, account_uk, schedule_type, interval_seconds, sort_order, created_at, updated_at) VALUES "
            "('t1', '追剧', 'share', 1, 'running', '{}', '[\"/a\"]', '/t', 11, 'interval', 86400, 1, 1, 1);"
            "INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, status) VALUES "
            "('e1', 't1', 'share', 1, 'running');"));
    }

    const auto port = vextral::testing::free_loopback_port();
    ChildProcess program({VEXTRAL_BINARY, "--headless"},
                         {{"HOME", home.path().string()},
                          {"XDG_DATA_HOME", (home / "data").string()},
                          {"XDG_STATE_HOME", (home / "state").string()},
                          {"XDG_RUNTIME_DIR", (home / "run").string()},
                          {"VEXTRAL_PORT", std::to_string(port)}});
    const std::string prefix = "Vextral 已启动: http://127.0.0.1:" + std::to_string(port) + "/?token=";
    auto line = program.read_line_starting_with(prefix, std::chrono::seconds(20));
    ASSERT_TRUE(line) << program.error_output();
    httplib::Client client("127.0.0.1", port);
    auto swapped = client.Get("/?token=" + line->substr(prefix.size()));
    ASSERT_TRUE(swapped);
    auto headers = vextral::testing::session_of_swap(client, swapped);
    // Parses the body whatever the status is, so an error text comes back as a JSON string. A
    // request with no answer is recorded as a failure and gives a JSON null.
    auto call = [&](const std::string& command, const json& args) {
        auto answer = client.Post("/ipc/" + command, headers, args.dump(), "application/json");
        EXPECT_TRUE(answer) << command;
        return answer ? json::parse(answer->body) : json();
    };

    auto task = call("get_baidu_sync_task", {{"id", "t1"}});
    EXPECT_EQ(task["status"], "idle");
    // The inserted row sets no next_run_at, so the number found here was filled in by the program.
    EXPECT_TRUE(task["next_run_at"].is_number());
    EXPECT_EQ(task["last_error_message"], "程序退出时任务仍在运行");
    // The log entry is closed along with its task; it was the one entry inserted for t1.
    EXPECT_EQ(call("list_baidu_sync_execution_logs", {{"taskId", "t1"}})[0]["status"], "failed");

    EXPECT_EQ(call("run_baidu_sync_task_now", {{"id", "t1"}}), "t1");
    // Polls for up to 100 times 50 ms, five seconds. The repaired task is idle already, so idle
    // alone would end the loop before the run had started; the new error text tells the two states
    // apart.
    for (int i = 0; i < 100; ++i) {
        task = call("get_baidu_sync_task", {{"id", "t1"}});
        if (task["last_error_message"] == "未找到账户: uk=11" && task["status"] == "idle") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Repeated outside the loop because running out of tries ends it silently.
    EXPECT_EQ(task["status"], "idle");
    EXPECT_EQ(task["last_execution_status"], "failed");
    // The installed executor ran it: the task's account is not stored.
    EXPECT_EQ(task["last_error_message"], "未找到账户: uk=11");

    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.error_output();
    // The count in the message is 1, matching the single task planted as running.
    EXPECT_NE(program.error_output().find("重置了 1 个残留 running 状态的同步任务"), std::string::npos);
}

}  // namespace
