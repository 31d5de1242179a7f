/*
 * Starts copy, move and rename tasks through the command registry against a fake drive and follows
 * them to their end. A start command answers with a task id, the executor then works on its own,
 * and its progress arrives as events named after that id while the history database keeps a row.
 * The tests compare these three views with each other and with what the drive holds. Refused
 * arguments must be answered at once and leave no history row. The clock is fake, so waits between
 * status queries cost no real time unless a test turns auto-advance off.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "app/dispatcher.h"
#include "app/command_table.h"
#include "app/registry.h"
#include "batch/executor/batch_executor.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

class BatchOperationCommandsTest : public ::testing::Test {
protected:
    // The order matters: the executor is handed the limiter, the history database and the clock
    // when it is built, so these must be in place first. The registry comes last, over the
    // finished services.
    BatchOperationCommandsTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        drive_.add_account({"bduss-a", "stoken-a", 1, "alice", "tok-a"});
        // Drive tasks report no running state at all by default, so a task is finished at its
        // first query. Tests that need a task to stay busy raise this number.
        drive_.set_task_running_queries(0);
        services_->clock = clock_;
        services_->history_db = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        services_->rate_limiter = std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock_);
        services_->batch_executor = std::make_shared<batch::BatchExecutor>(batch::BatchExecutor::Parts{
            std::make_shared<file_api::FileApiClient>(drive_.origin()), services_->batch_config,
            services_->rate_limiter, services_->history_db, clock_, {}});
        registry_ = std::make_unique<app::Registry>(services_, app::command_table(), serial_, pool_);
    }

    // Passes already parsed arguments together with the event bus under the name main. It waits
    // for the command's answer only, not for the task the command may have started.
    std::pair<bool, std::string> call(const std::string& name, const nlohmann::json& body) {
        std::promise<std::pair<bool, std::string>> answer;
        EXPECT_TRUE(registry_->invoke_handler(name, body, false, {"main", services_->events},
                                              [&](bool ok, std::string json) { answer.set_value({ok, json}); }));
        return answer.get_future().get();
    }

    // A call whose body is this text exactly, as the bridge hands it on.
    std::pair<bool, std::string> call_text(const std::string& name, const std::string& text) {
        // The text is not parsed into a json value first, because that would keep just one of two
        // equal keys and hide the repetition the tests look for. Arguments refused at this stage
        // return here, before anything is scheduled.
        auto args = app::arguments_from_body(name, text);
        if (!args) return {false, args.error()};
        std::promise<std::pair<bool, std::string>> answer;
        // The result of find is dereferenced unchecked, so the name must be one from the command
        // table.
        registry_->schedule(*registry_->find(name), std::move(*args), {"main", services_->events},
                            [&](bool ok, std::string json) { answer.set_value({ok, json}); });
        return answer.get_future().get();
    }

    // The answer is a JSON string, so it is parsed to strip the quotes before the id is used in
    // event names and queries.
    std::string start(const std::string& name, const nlohmann::json& body) {
        auto [ok, json] = call(name, body);
        EXPECT_TRUE(ok) << json;
        return nlohmann::json::parse(json).get<std::string>();
    }

    // Returns the first status event of this task. Events read on the way, including those of
    // other tasks, are consumed and lost to later readers. If nothing arrives for 60 seconds the
    // result is none, which matches no expected status.
    std::string final_status(const std::string& task_id) {
        while (auto event = subscription_->next(std::chrono::seconds(60))) {
            if (event->name == "task-status-" + task_id) return nlohmann::json::parse(event->payload_json)["status"];
        }
        return "none";
    }

    nlohmann::json account_args() const { return {{"bduss", "bduss-a"}, {"stoken", "stoken-a"}, {"bdstoken", "tok-a"}}; }

    vextral::testing::TempDir dir_;
    // The second argument turns auto-advance on: a sleeping task moves the clock itself instead of
    // waiting for the test to do it.
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000, true);
    fakes::FakeDrive drive_;
    std::shared_ptr<services::AppServices> services_ = std::make_shared<services::AppServices>();
    // Subscribed while the fixture is built, before any command runs, so a task that ends before
    // its start command has returned still leaves its events here. It reads services_, so it must
    // be declared after it.
    std::shared_ptr<platform::EventSubscription> subscription_ = services_->events->subscribe();
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 4};
    std::unique_ptr<app::Registry> registry_;
};

TEST_F(BatchOperationCommandsTest, CopyRunsToSuccessWithItsHistoryRow) {
    drive_.add_file(1, "/src/a.txt");
    drive_.add_file(1, "/src/b.txt");
    drive_.add_folder(1, "/a");
    drive_.add_folder(1, "/b");
    auto args = account_args();
    args["sourcePaths"] = {"/src/a.txt", "/src/b.txt"};
    // Sources and targets are matched by position: a.txt is looked for in /a and b.txt in /b.
    args["targetDirs"] = {"/a", "/b"};
    args["options"] = {{"recursive", false}, {"target_type", "all"}};
    args["conflictAction"] = "skip";
    auto id = start("batch_copy_files", args);
    EXPECT_EQ(final_status(id), "success");
    EXPECT_TRUE(drive_.entry(1, "/a/a.txt") && drive_.entry(1, "/b/b.txt"));
    auto row = *services_->history_db->get_history(id).value();
    EXPECT_EQ(row.status, "success");
    // The stored text is compared as it is, so the key order counts. It holds the number of
    // sources, not their paths.
    EXPECT_EQ(row.config_json, R"({"conflict_action":"skip","source_count":2,"target_dirs":["/a","/b"]})");
    EXPECT_EQ(call("get_latest_batch_task_id", {{"operationType", "copy"}}).second, "\"" + id + "\"");
    // A finished task has left the registry of running ones, so it can no longer be stopped.
    EXPECT_EQ(call("list_batch_tasks", nlohmann::json::object()).second, "[]");
}

TEST_F(BatchOperationCommandsTest, StoppedMoveEndsCancelled) {
    drive_.add_file(1, "/src/a.txt");
    drive_.add_folder(1, "/dst");
    // Enough running replies that the drive task cannot finish by itself within the test.
    drive_.set_task_running_queries(1'000'000);
    auto args = account_args();
    args["sourcePaths"] = {"/src/a.txt"};
    args["targetDir"] = "/dst";
    args["options"] = {{"recursive", false}, {"file_types", nullptr}, {"target_type", "all"}};
    args["conflictAction"] = "newcopy";
    auto id = start("batch_move_files", args);
    while (drive_.requests_to("/share/taskquery").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above waits for the first status query, so the stop reaches a task that the drive
    // has already accepted. An earlier stop would not exercise the wait, and the error message
    // below would not apply.
    EXPECT_EQ(call("stop_batch_task", {{"taskId", id}}), std::make_pair(true, std::string("null")));
    EXPECT_EQ(final_status(id), "cancelled");
    auto row = *services_->history_db->get_history(id).value();
    EXPECT_EQ(row.status, "cancelled");
    // The drive's move task was still running: the stop ends the wait, not the task.
    EXPECT_EQ(row.error_message, "已停止等待，任务仍在网盘中进行");
    EXPECT_EQ(row.config_json, R"({"conflict_action":"newcopy","source_count":1,"target_dir":"/dst"})");
}

// Tasks sleep between status queries for as long as their drive tasks run:
// twenty of them asleep at once must not keep the commands from answering.
TEST_F(BatchOperationCommandsTest, TwentyWaitingTasksLeaveTheCommandsFree) {
    constexpr int kTasks = 20;
    // Without auto-advance a sleeper stays asleep until it is cancelled, which is what lets all
    // twenty tasks be asleep at the same moment.
    clock_->set_auto_advance(false);
    auto config = pacing::BatchConfig::defaults();
    // The limiter runs on the same halted clock, so the figures for each path are raised to let
    // the requests of twenty tasks through without a wait that nothing would end.
    for (auto& [word, entry] : config.api_rate_limit.paths) entry = {entry.name, entry.group, 1000, 1000, 1};
    services_->rate_limiter = std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, clock_);
    // The fixture's executor was built with the earlier limiter, so a new one is needed for the
    // raised figures to take effect. The registry finds it through the shared services.
    services_->batch_executor = std::make_shared<batch::BatchExecutor>(batch::BatchExecutor::Parts{
        std::make_shared<file_api::FileApiClient>(drive_.origin()), services_->batch_config,
        services_->rate_limiter, services_->history_db, clock_, {}});
    drive_.add_file(1, "/src/a.txt");
    drive_.add_folder(1, "/dst");
    drive_.set_task_running_queries(1'000'000);
    auto args = account_args();
    args["sourcePaths"] = {"/src/a.txt"};
    args["targetDirs"] = {"/dst"};
    args["options"] = {{"recursive", false}, {"target_type", "all"}};
    args["conflictAction"] = "newcopy";
    std::vector<std::string> ids;
    for (int i = 0; i < kTasks; ++i) ids.push_back(start("batch_copy_files", args));
    // Twenty sleepers are more than the one serial and four pool threads together, so a wait that
    // held one of those threads would leave the calls below without an answer.
    clock_->wait_for_sleepers(kTasks);

    auto [ok, json] = call("get_batch_history", nlohmann::json::object());
    ASSERT_TRUE(ok) << json;
    auto rows = nlohmann::json::parse(json);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kTasks));
    for (const auto& row : rows) EXPECT_EQ(row["status"], "running");
    EXPECT_EQ(nlohmann::json::parse(call("list_batch_tasks", nlohmann::json::object()).second).size(),
              static_cast<std::size_t>(kTasks));

    // The clock still does not move: the cancellation itself has to wake each task.
    for (const auto& id : ids) EXPECT_TRUE(call("stop_batch_task", {{"taskId", id}}).first);
    // Tasks may end in any order, so the event names, which contain the ids, are gathered in a set
    // until there are twenty different ones. Log and progress events are skipped, and a status
    // other than cancelled fails the test.
    std::set<std::string> ended;
    while (ended.size() < ids.size()) {
        auto event = subscription_->next(std::chrono::seconds(60));
        ASSERT_TRUE(event);
        if (!event->name.starts_with("task-status-")) continue;
        EXPECT_EQ(nlohmann::json::parse(event->payload_json)["status"], "cancelled");
        ended.insert(event->name);
    }
}

// Each refusal names the argument at fault and the first problem found in it. A struct may come as
// an object with named fields or as an array with its fields in order, and both forms are checked.
TEST_F(BatchOperationCommandsTest, RenameArgumentsAreReadStrictly) {
    auto args = account_args();
    args["sourcePaths"] = {"/a"};
    args["options"] = {{"recursive", true}, {"target_type", "all"}};
    args["rules"] = {{{"rule_type", "replace"}}};
    EXPECT_EQ(call("batch_rename_files", args).second,
              R"("invalid args `rules` for command `batch_rename_files`: missing field `pattern`")");
    // The arrays are spelled out because nlohmann would turn a braced list holding one pair of
    // strings into an object. Two of the three elements are given, so the positional form is
    // refused for its length.
    args["rules"] = nlohmann::json::array({nlohmann::json::array({"regex", "a"})});
    EXPECT_EQ(call("batch_rename_files", args).second,
              R"("invalid args `rules` for command `batch_rename_files`: invalid length 2, expected struct RenameRule with 3 elements")");
    // An empty rule list is valid, which leaves the missing target_type as the only fault.
    args["rules"] = nlohmann::json::array();
    args["options"] = {{"recursive", true}};
    EXPECT_EQ(call("batch_rename_files", args).second,
              R"("invalid args `options` for command `batch_rename_files`: missing field `target_type`")");
    EXPECT_TRUE(services_->history_db->list_history("batch", std::nullopt, -1).value().empty());

    // The positional form of the options: recursive, file_types, target_type.
    args["options"] = {true, nullptr, "all"};
    // The folder exists but is empty, so the task gathers its source, finds nothing to rename and
    // still ends in success.
    drive_.add_folder(1, "/a");
    auto id = start("batch_rename_files", args);
    EXPECT_EQ(final_status(id), "success");
    EXPECT_EQ(services_->history_db->get_history(id).value()->config_json, R"({"rules_count":0,"source_count":1})");
}

TEST_F(BatchOperationCommandsTest, StartCommandsRefuseRepeatedFieldsOverlongRulesAndBrokenCookies) {
    // Bodies are put together as text, since a json value could not hold the same key twice.
    const std::string account = R"("bduss":"bduss-a","stoken":"stoken-a","bdstoken":"tok-a")";
    const std::string copy_rest = R"(,"sourcePaths":["/a"],"targetDirs":["/b"],"conflictAction":"skip")";
    const std::string rename_rest = R"(,"sourcePaths":["/a"],"options":{"recursive":false,"target_type":"all"})";
    // Each body has one fault. The pattern of 1021 bytes is one over the limit of 1020. In the
    // cookie cases the escapes belong to the JSON text, so the line break and the null character
    // appear only once the body has been decoded, and the check has to look at the decoded value.
    struct Case {
        std::string command, body, answer;
    } cases[] = {
        {"batch_copy_files",
         "{" + account + copy_rest + R"(,"options":{"recursive":false,"recursive":true,"target_type":"all"}})",
         "invalid args `options` for command `batch_copy_files`: duplicate field `recursive`"},
        {"batch_copy_files", R"({"bduss":"x",)" + account + copy_rest + R"(,"options":[false,null,"all"]})",
         "invalid args `bduss` for command `batch_copy_files`: duplicate field `bduss`"},
        {"batch_rename_files",
         "{" + account + rename_rest + R"(,"rules":[{"rule_type":"regex","pattern":"a","pattern":"b"}]})",
         "invalid args `rules` for command `batch_rename_files`: duplicate field `pattern`"},
        {"batch_rename_files",
         "{" + account + rename_rest + R"(,"rules":[{"rule_type":"regex","pattern":")" + std::string(1021, 'a') +
             R"("}]})",
         "invalid args `rules` for command `batch_rename_files`: 规则文本过长: 匹配和替换文本各最多 1020 字节"},
        {"batch_copy_files",
         R"({"bduss":"bduss-a\r\nX-Injected: 1","stoken":"stoken-a","bdstoken":"tok-a")" + copy_rest +
             R"(,"options":[false,null,"all"]})",
         "invalid args `bduss` for command `batch_copy_files`: Cookie 不能含有换行符或空字符"},
        {"batch_move_files",
         R"({"bduss":"bduss-a","stoken":"s\u0000","bdstoken":"tok-a","sourcePaths":["/a"],"targetDir":"/b",)"
         R"("options":[false,null,"all"],"conflictAction":"skip"})",
         "invalid args `stoken` for command `batch_move_files`: Cookie 不能含有换行符或空字符"},
        {"resolve_batch_conflicts",
         R"({"taskId":"t","resolution":{"conflicts":[{"source_path":"a","source_path":"b","target_path":"c","action":"skip"}]}})",
         "invalid args `resolution` for command `resolve_batch_conflicts`: duplicate field `source_path`"},
    };
    for (const auto& c : cases) {
        // An error is answered as a JSON string, so the expected text is quoted and escaped by
        // dump before the comparison.
        EXPECT_EQ(call_text(c.command, c.body), std::make_pair(false, nlohmann::json(c.answer).dump())) << c.body;
    }
    EXPECT_TRUE(services_->history_db->list_history("batch", std::nullopt, -1).value().empty());
    // A key no field has may come twice: it is skipped, as any unknown key is.
    drive_.add_file(1, "/a");
    // The file now exists, so the accepted command can run to its end. The rule also shows that
    // replacement may be left out of the object form.
    auto [ok, id] = call_text("batch_rename_files", "{" + account + rename_rest +
                                                        R"(,"rules":[{"rule_type":"prefix","pattern":"x","n":1,"n":2}]})");
    ASSERT_TRUE(ok) << id;
    EXPECT_EQ(final_status(nlohmann::json::parse(id).get<std::string>()), "success");
}

TEST_F(BatchOperationCommandsTest, RulesThatWouldGrowANameWithoutBoundEndAsAnErrorNotAnExhaustedMemory) {
    drive_.add_file(1, "/src/影片.mkv");
    auto args = account_args();
    args["sourcePaths"] = {"/src/影片.mkv"};
    args["options"] = {{"recursive", false}, {"target_type", "all"}};
    // Each empty match inserts the text at every position: nine rules would need gigabytes.
    args["rules"] = nlohmann::json::array();
    // A text of n characters has n + 1 empty matches, so one rule with ten letters makes it 11n +
    // 10 long: 6 characters become 76, then 846, and so on, about elevenfold each time.
    for (int i = 0; i < 9; ++i) args["rules"].push_back({{"rule_type", "regex"}, {"pattern", ""}, {"replacement", "xxxxxxxxxx"}});
    auto id = start("batch_rename_files", args);
    // The exact closing status is left open; the log line checked next is what shows the refusal.
    EXPECT_NE(final_status(id), "running");
    auto logs = services_->history_db->get_logs("batch", id, -1).value();
    // The size limit, in bytes, makes sure that the line names the old path and does not carry the
    // overgrown name into the log.
    bool refused = std::any_of(logs.begin(), logs.end(), [](const auto& line) {
        return line.message.starts_with("新名称无效，未重命名: /src/影片.mkv") && line.message.size() < 1000;
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(drive_.entry(1, "/src/影片.mkv"));
    // The name is refused before the drive gets any file operation, which is why the old entry is
    // still there.
    EXPECT_TRUE(drive_.requests_to("/api/filemanager").empty());
}

TEST_F(BatchOperationCommandsTest, ARegexThatDoesNotCompileIsRefusedBeforeAnythingStarts) {
    auto args = account_args();
    args["sourcePaths"] = {"/a"};
    args["options"] = {{"recursive", false}, {"target_type", "all"}};
    // The first rule is valid, so the message has to count to the second one, starting from 1. The
    // group opened in the second pattern is never closed.
    args["rules"] = {{{"rule_type", "replace"}, {"pattern", "a"}, {"replacement", "b"}},
                     {{"rule_type", "regex"}, {"pattern", "长安十二时辰\\.第(\\d+集"}, {"replacement", "S01E$1"}}};
    auto [ok, answer] = call("batch_rename_files", args);
    EXPECT_FALSE(ok);
    EXPECT_EQ(nlohmann::json::parse(answer), "规则2的正则表达式无效: missing ): 长安十二时辰\\.第(\\d+集");
    // The patterns are compiled before the command gives out an id, so the fault comes back as the
    // answer and neither a history row nor a registered task exists.
    EXPECT_TRUE(services_->history_db->list_history("batch", std::nullopt, -1).value().empty());
    EXPECT_EQ(call("list_batch_tasks", nlohmann::json::object()).second, "[]");
}

// The history row, the closing line and the counters tell one story.
TEST_F(BatchOperationCommandsTest, FailedSourcesEndTheTaskFailedEverywhere) {
    drive_.add_file(1, "/src/a.txt");
    drive_.add_folder(1, "/dst");
    // With the only source missing, nothing is gathered and the task fails at that step. With one
    // of two missing, the other is still copied, yet the task as a whole counts as failed: 1
    // success, 1 failure, 0 skipped.
    struct Case {
        std::vector<std::string> sources;
        std::string error;
    } cases[] = {
        {{"/src/x.txt"}, "收集源文件失败: 1 个源文件或目录均未能获取"},
        {{"/src/a.txt", "/src/x.txt"}, "有失败项: 成功 1，失败 1，跳过 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto args = account_args();
        args["sourcePaths"] = c.sources;
        args["targetDirs"] = {"/dst"};
        args["options"] = {{"recursive", false}, {"target_type", "all"}};
        args["conflictAction"] = "newcopy";
        auto id = start("batch_copy_files", args);
        std::string closing;
        nlohmann::json progress;
        std::string status;
        // Keeps the latest log line and progress seen before the status event and stops there.
        // This relies on the closing line and the last counters being sent before the status.
        while (auto event = subscription_->next(std::chrono::seconds(60))) {
            auto payload = nlohmann::json::parse(event->payload_json);
            if (event->name == "batch-log-" + id) closing = payload["message"];
            if (event->name == "task-progress-" + id) progress = payload;
            if (event->name == "task-status-" + id) {
                status = payload["status"];
                break;
            }
        }
        EXPECT_EQ(status, "failed");
        // The log line puts the name of the operation before the error, while the history row
        // holds the error alone.
        EXPECT_EQ(closing, "批量复制失败: " + c.error);
        auto row = *services_->history_db->get_history(id).value();
        EXPECT_EQ(row.status, "failed");
        EXPECT_EQ(row.error_message, c.error);
        // The missing source counts as handled: one success and one error out of two make 100
        // percent. The counters are not checked when gathering itself failed.
        if (c.sources.size() == 2) {
            EXPECT_EQ(progress["success"], 1);
            EXPECT_EQ(progress["errors"], 1);
            EXPECT_EQ(progress["percentage"], 100.0);
        }
    }
}

}  // namespace
