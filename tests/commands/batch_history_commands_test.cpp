/*
 * Runs the batch history and stop commands through the real command registry and compares each
 * reply with its exact JSON text. The fixture opens a fresh history database in a temporary
 * folder, and the tests put rows or a cancellation token straight into the services, so no batch
 * task ever runs here. A call passes from invoke_handler to the handler and comes back through a
 * callback that fills a promise. Replies depend on what earlier calls in the same test left in the
 * store or the batch registry, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/command_table.h"
#include "app/registry.h"
#include "db/init_db.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

class BatchCommandsTest : public ::testing::Test {
protected:
    BatchCommandsTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        services_->history_db = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        registry_ = std::make_unique<app::Registry>(services_, app::command_table(), serial_, pool_);
    }

    // Turns the callback into a plain return value by blocking on the future. A handler that never
    // answered would hang the test here rather than fail it.
    std::pair<bool, std::string> call(const std::string& name, const std::string& body) {
        std::promise<std::pair<bool, std::string>> answer;
        EXPECT_TRUE(registry_->invoke_handler(name, nlohmann::json::parse(body), false, {},
                                              [&](bool ok, std::string json) { answer.set_value({ok, json}); }));
        return answer.get_future().get();
    }

    // Members are destroyed in reverse order: the registry goes before the pools it refers to, and
    // the folder goes last, after the services that hold the open database.
    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000);
    std::shared_ptr<services::AppServices> services_ = std::make_shared<services::AppServices>();
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 4};
    std::unique_ptr<app::Registry> registry_;
};

TEST_F(BatchCommandsTest, HistoryAndLogReplies) {
    auto& store = *services_->history_db;
    ASSERT_TRUE(store.insert_running("t1", "batch", "copy", "{}"));
    ASSERT_TRUE(store.insert_running("t2", "batch", "rename", "{}"));
    ASSERT_TRUE(store.insert_log("batch", "t1", 5, "info", "a", std::nullopt));
    ASSERT_TRUE(store.insert_log("batch", "t1", 5, "error", "b", "/x"));
    // Same task id but another task type: its absence from the replies below shows that logs are
    // selected by type as well as by id.
    ASSERT_TRUE(store.insert_log("sync", "t1", 5, "info", "sync", std::nullopt));

    // The cases run in order against one store, so the logs of t1 are read before
    // clear_batch_task_logs and found empty after it. The limit 4294967296 is 2 to the power 32,
    // which fits the i64 first read but not the i32 wanted. A null limit acts like a missing one.
    struct Case {
        std::string command, body;
        bool ok;
        std::string json;
    } cases[] = {
        {"get_batch_task_logs", R"({"taskId":"t1"})", true,
         R"([{"task_id":"t1","timestamp":5,"level":"info","message":"a"},{"task_id":"t1","timestamp":5,"level":"error","message":"b","file_path":"/x"}])"},
        {"get_batch_task_logs", R"({"taskId":"t1","limit":1})", true, R"([{"task_id":"t1","timestamp":5,"level":"info","message":"a"}])"},
        {"get_batch_task_logs", R"({"taskId":"t1","limit":null})", true,
         R"([{"task_id":"t1","timestamp":5,"level":"info","message":"a"},{"task_id":"t1","timestamp":5,"level":"error","message":"b","file_path":"/x"}])"},
        {"get_batch_task_logs", R"({"taskId":"t1","limit":4294967296})", false,
         R"("invalid args `limit` for command `get_batch_task_logs`: invalid value: integer `4294967296`, expected i32")"},
        {"get_batch_task_logs", R"({"taskId":"t1","limit":1.5})", false,
         R"("invalid args `limit` for command `get_batch_task_logs`: invalid type: floating point `1.5`, expected i64")"},
        {"get_batch_history", R"({"limit":0})", true, "[]"},
        {"get_batch_history_detail", R"({"taskId":"nope"})", true, "null"},
        {"get_latest_batch_task_id", R"({"operationType":"rename"})", true, R"("t2")"},
        {"get_latest_batch_task_id", R"({"operationType":"share"})", true, "null"},
        {"clear_batch_task_logs", R"({"taskId":"t1"})", true, "null"},
        {"get_batch_task_logs", R"({"taskId":"t1"})", true, "[]"},
        {"stop_batch_task", R"({"taskId":"t9"})", false, R"("任务不存在或已完成: t9")"},
        {"list_batch_tasks", "{}", true, "[]"},
        {"resolve_batch_conflicts", R"({"taskId":"t1","resolution":{"conflicts":[]}})", false, R"("未找到等待解决的冲突任务: t1")"},
        {"resolve_batch_conflicts", R"({"taskId":"t1","resolution":{"conflicts":[["/a","/b"]]}})", false,
         R"("invalid args `resolution` for command `resolve_batch_conflicts`: invalid length 2, expected struct FileConflict with 3 elements")"},
    };
    for (const auto& c : cases) {
        auto [ok, json] = call(c.command, c.body);
        EXPECT_EQ(ok, c.ok) << c.command << " " << c.body;
        EXPECT_EQ(json, c.json) << c.command << " " << c.body;
    }
    auto [ok, json] = call("get_batch_history", "{}");
    EXPECT_TRUE(ok);
    EXPECT_EQ(nlohmann::json::parse(json).size(), 2u);
    // The row inserted last is listed first.
    EXPECT_EQ(nlohmann::json::parse(json)[0]["task_id"], "t2");
}

TEST_F(BatchCommandsTest, StopTwice) {
    vextral::testing::LogCapture log;
    runtime::CancellationToken token;
    services_->batch_registry->insert("live", token);
    // The id is listed while its token is registered. The first stop takes it out, which is why
    // the second one gets the error for an unknown task.
    EXPECT_EQ(call("list_batch_tasks", "{}").second, R"(["live"])");
    EXPECT_EQ(call("stop_batch_task", R"({"taskId":"live"})"), std::make_pair(true, std::string("null")));
    EXPECT_EQ(call("stop_batch_task", R"({"taskId":"live"})"),
              std::make_pair(false, std::string(R"("任务不存在或已完成: live")")));
    // The test's own token sees the cancellation made through the registry.
    EXPECT_TRUE(token.is_cancelled());
    // The whole log is compared: neither the listing nor the refused second stop adds a line.
    EXPECT_EQ(log.records(), std::vector<std::string>{"[vextral::commands::batch][INFO] 已取消批量任务: live"});
}

}  // namespace
