// The sync-task, run-control and history commands through the command table.
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "baidu_sync/scheduler.h"
#include "baidu_sync/sync_db.h"
#include "run_frame/task_history.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "runtime/background_task.h"
#include "support/command_caller.h"
#include "support/sync_task_input.h"
#include "support/temp_dir.h"
#include "support/test_executor.h"

using namespace vextral;
using namespace std::chrono_literals;
using vextral::testing::Answer;
using vextral::testing::quoted;
using nlohmann::json;

namespace {

// Time the shared fake clock starts at, in Unix seconds; the expected next_run_at is counted from
// it.
constexpr std::int64_t kStart = 1'715'738'400;

// Wires real stores and a real scheduler over a temporary database, with a fake clock and test
// executors in place of actual sync runs. Members are destroyed in reverse order, so the caller
// with its services goes first, then the executors, and the folder holding the database last.
class SyncCommands : public ::testing::Test {
protected:
    SyncCommands() {
        // The schema has to exist before the two stores open the database.
        EXPECT_TRUE(db::init_db(dir.path()));
        auto& services = caller.services();
        services.clock = clock;
        services.history_db = run_frame::TaskHistoryDb::create(dir.path(), clock).value();
        services.sync_db = baidu_sync::BaiduSyncDb::open(dir.path(), clock).value();
        // The scheduler takes the same stores and clock that the commands use, so those services
        // must be set before this line. That way a run started by the scheduler is seen by the
        // commands that read tasks and history.
        services.sync_scheduler = std::make_shared<baidu_sync::BaiduSyncScheduler>(baidu_sync::BaiduSyncScheduler::Parts{
            .db = services.sync_db, .history_db = services.history_db, .rate_limiter = services.rate_limiter,
            .clock = clock, .executor_factory = executors.factory()});
        services.sync_scheduler->set_window(platform::Window{"main", services.events});
    }

    ~SyncCommands() override {
        // The scheduler is shut down first, then executors that a test left blocked are let go,
        // since the wait could otherwise run out its 10 seconds. The wait comes last so that no
        // background run outlives the members it uses.
        caller.services().sync_scheduler->shutdown();
        executors.block(false);
        EXPECT_TRUE(runtime::wait_for_background_tasks(10s));
    }

    // Gives a complete create request with the passed fields laid over the defaults, so a test
    // names only what it cares about.
    static json input(json changes = json::object()) { return vextral::testing::sync_task_input(changes); }

    // Goes through the command and not the store, so the task passes the same checks as one from
    // the form. Returns the new task's id.
    std::string create(json changes = json::object()) {
        return caller.result("create_baidu_sync_task", {{"input", input(std::move(changes))}}).get<std::string>();
    }

    std::size_t task_count() { return caller.result("list_baidu_sync_tasks").size(); }

    vextral::testing::TempDir dir;
    std::shared_ptr<runtime::FakeClock> clock = std::make_shared<runtime::FakeClock>(kStart);
    vextral::testing::TestExecutors executors;
    vextral::testing::CommandCaller caller;
};

// Builds the answer expected for a bad argument. For key id, command get_baidu_sync_task and
// reason R it reads: invalid args `id` for command `get_baidu_sync_task`: R, in JSON quotes.
std::string args_error(const std::string& key, const std::string& command, const std::string& reason) {
    return quoted("invalid args `" + key + "` for command `" + command + "`: " + reason);
}

TEST_F(SyncCommands, ArgumentsAreReadStrictly) {
    struct Case {
        std::string command;
        json args;
        std::string key;
        std::string reason;
    };
    // Values are not converted to fit: the text "11" is no number, 5 is no string, and 1.5 is not
    // cut to 1. The limit is a 32-bit value, so 2147483648, one above its maximum, is refused and
    // not wrapped. A fault inside a list is reported under the key of the whole list.
    const Case cases[] = {
        {"create_baidu_sync_task", json::object(), "input", "command create_baidu_sync_task missing required key input"},
        {"create_baidu_sync_task", {{"input", "x"}}, "input",
         "invalid type: string \"x\", expected struct CreateBaiduSyncTaskInput"},
        {"create_baidu_sync_task", {{"input", input({{"account_uk", "11"}})}}, "input",
         "invalid type: string \"11\", expected i64"},
        {"update_baidu_sync_task", {{"task", {{"id", "x"}}}}, "task", "missing field `name`"},
        {"update_baidu_sync_task", {{"task", nullptr}}, "task", "invalid type: null, expected struct BaiduSyncTask"},
        {"get_baidu_sync_task", {{"id", 5}}, "id", "invalid type: integer `5`, expected a string"},
        {"update_baidu_sync_task_order", {{"ids", "a"}}, "ids", "invalid type: string \"a\", expected a sequence"},
        {"update_baidu_sync_task_order", {{"ids", {"a", 1}}}, "ids", "invalid type: integer `1`, expected a string"},
        {"list_baidu_sync_execution_logs", {{"taskId", "t"}, {"limit", 1.5}}, "limit",
         "invalid type: floating point `1.5`, expected i64"},
        {"list_baidu_sync_execution_logs", {{"taskId", "t"}, {"limit", 2147483648LL}}, "limit",
         "invalid value: integer `2147483648`, expected i32"},
        {"get_baidu_sync_dashboard_stats", {{"endTime", 1}, {"granularity", "day"}}, "startTime",
         "command get_baidu_sync_dashboard_stats missing required key startTime"},
        {"run_baidu_sync_task_now", json::object(), "id", "command run_baidu_sync_task_now missing required key id"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caller.call(c.command, c.args), (Answer{false, args_error(c.key, c.command, c.reason)})) << c.command;
    }
    // A refused create must not leave a task behind.
    EXPECT_EQ(task_count(), 0u);
}

TEST_F(SyncCommands, CreateAndUpdateRefuseTasksThatCouldNotRunAsIntended) {
    // A complete friend source, used further down to show that a friend task is accepted once its
    // configuration has the fields it needs.
    const std::string friend_config =
        R"({"friend_uk":5,"friend_name":"f","selected_directories":[{"msg_id":"m","fs_id":"1","path":"/a","server_filename":"a","from_uk":5,"to_uk":11}]})";
    // Each entry changes a valid request in one respect and gives the refusal expected. Cron takes
    // five fields, or six with seconds first; 30 February never comes, so that expression is
    // refused. The 60-second minimum applies to the shortest gap: "0,30 0 9 * * *" fires on one
    // minute a day, but twice within it, 30 seconds apart. Rules are checked even when disabled.
    // The folders /a/x and /b/x/ clash because both end in x and would share one target folder.
    const std::pair<json, std::string> cases[] = {
        {{{"schedule_type", "cron"}}, "Cron 表达式无效: 未填写"},
        {{{"schedule_type", "cron"}, {"cron_expression", "0 9 * * 0"}}, "Cron 表达式无效: 星期字段的值 0 超出范围 1-7"},
        {{{"schedule_type", "cron"}, {"cron_expression", "0 0 0 30 2 *"}}, "Cron 表达式无效: 2101 年之前不会触发"},
        {{{"schedule_type", "weekly"}}, "调度类型无效: weekly"},
        {{{"interval_seconds", 59}}, "同步间隔不能少于 60 秒"},
        {{{"schedule_type", "cron"}, {"cron_expression", "*/10 * * * * *"}}, "同步间隔不能少于 60 秒"},
        {{{"schedule_type", "cron"}, {"cron_expression", "0,30 0 9 * * *"}}, "同步间隔不能少于 60 秒"},
        {{{"sync_type", "Share"}}, "同步类型无效: Share"},
        {{{"sync_rules", "[{}]"}}, "同步规则无效: missing field `id` at line 1 column 3"},
        {{{"sync_rules",
           R"x([{"id":"r","enabled":false,"rule_type":"exclude","target":"both","match_mode":"regex","pattern":"a(?=b)"}])x"}},
         "同步规则无效: invalid perl operator: (?="},
        {{{"source_config", "{}"}}, "源配置无效: missing field `share_url` at line 1 column 2"},
        {{{"sync_type", "friend"}}, "源配置无效: missing field `friend_uk` at line 1 column 52"},
        {{{"source_selected_dirs", json::array()}}, "请至少选择一个同步目录"},
        {{{"source_selected_dirs", {"/"}}}, "同步目录无效: /"},
        {{{"source_selected_dirs", {"/a/.."}}}, "同步目录无效: /a/.."},
        {{{"source_selected_dirs", {"/a/x", "/b/x/"}}}, "同步目录重名，会写入同一个目标文件夹: x"},
        {{{"target_path", "追剧"}}, "保存路径无效: 追剧"},
        {{{"target_path", "/"}}, "保存路径无效: /"},
        {{{"target_path", "//"}}, "保存路径无效: //"},
        {{{"target_path", "/a/../b"}}, "保存路径无效: /a/../b"},
        {{{"target_path", "/追剧 /第一季"}}, "保存路径中的目录名首尾不能有空格: /追剧 /第一季"},
        {{{"target_path", "/ 追剧"}}, "保存路径中的目录名首尾不能有空格: / 追剧"},
    };
    // The changed fields are printed on failure, since all entries go through this one check.
    for (const auto& [changes, text] : cases) {
        EXPECT_EQ(caller.call("create_baidu_sync_task", {{"input", input(changes)}}), (Answer{false, quoted(text)}))
            << changes.dump();
    }
    EXPECT_EQ(task_count(), 0u);
    // The counterpart to the refusals: a friend task with a full source, and a five-field cron
    // task whose interval is null, are both accepted.
    create({{"sync_type", "friend"}, {"source_config", friend_config}, {"source_selected_dirs", {"/a"}}});
    create({{"schedule_type", "cron"}, {"cron_expression", "0 9 * * 1"}, {"interval_seconds", nullptr}});

    // Edits go through the same checks as creation. The changes pile up on one copy of the task,
    // so each fault is mended before the next is tried; otherwise the earlier one could be
    // reported again.
    auto task = caller.result("list_baidu_sync_tasks")[0];
    task["target_path"] = "/";
    EXPECT_EQ(caller.call("update_baidu_sync_task", {{"task", task}}), (Answer{false, quoted("保存路径无效: /")}));
    task["target_path"] = "/新";
    task["schedule_type"] = "cron";
    task["cron_expression"] = "* * * * * *";
    EXPECT_EQ(caller.call("update_baidu_sync_task", {{"task", task}}), (Answer{false, quoted("同步间隔不能少于 60 秒")}));
    // Once a minute is exactly the minimum of 60 seconds and passes, which lets the check reach
    // the folder list. A stored task carries that list as JSON text, so text that does not parse
    // is refused with the parser's message.
    task["cron_expression"] = "0 * * * * *";
    task["source_selected_dirs"] = "@@";
    EXPECT_EQ(caller.call("update_baidu_sync_task", {{"task", task}}),
              (Answer{false, quoted("同步目录无效: expected value at line 1 column 0")}));
}

TEST_F(SyncCommands, TasksFromCreationToDeletion) {
    auto first = create();
    // The mirror gets a target of its own, because sharing one with the first task would be
    // refused.
    auto second = create({{"name", "第二"}, {"target_path", "/第二"}, {"full_sync", true}});
    EXPECT_NE(first, second);
    // Reading an unknown id is not an error; it answers null.
    EXPECT_EQ(caller.call("get_baidu_sync_task", {{"id", "missing"}}), (Answer{true, "null"}));
    auto stored = caller.result("get_baidu_sync_task", {{"id", first}});
    EXPECT_EQ(stored["enabled"], false);
    EXPECT_EQ(stored["status"], "idle");
    // The first run is due 600 seconds after the time on the clock at creation.
    EXPECT_EQ(stored["next_run_at"], kStart + 600);
    EXPECT_EQ(stored.begin().key(), "id");
    EXPECT_EQ(caller.result("list_baidu_sync_tasks", {{"syncType", "share"}}).size(), 2u);
    // An empty type is a filter that matches no task, while null means no filter at all.
    EXPECT_EQ(caller.call("list_baidu_sync_tasks", {{"syncType", ""}}), (Answer{true, "[]"}));
    EXPECT_EQ(caller.result("list_baidu_sync_tasks", {{"syncType", nullptr}}).size(), 2u);

    // The form sends back what it loaded with its edits; extra display keys are passed over.
    stored["name"] = "改名";
    stored["status"] = "running";
    stored["displayKey"] = 1;
    EXPECT_EQ(caller.call("update_baidu_sync_task", {{"task", stored}}), (Answer{true, "null"}));
    auto edited = caller.result("get_baidu_sync_task", {{"id", first}});
    EXPECT_EQ(edited["name"], "改名");
    // The name was taken over but the status was not: a form cannot mark a task as running.
    EXPECT_EQ(edited["status"], "idle");

    // The copy keeps the target of its source. That is allowed here because neither of the two is
    // a mirror.
    auto copy = caller.result("duplicate_baidu_sync_task", {{"id", first}}).get<std::string>();
    EXPECT_EQ(caller.result("get_baidu_sync_task", {{"id", copy}})["name"], "改名 - 副本");
    EXPECT_EQ(caller.call("duplicate_baidu_sync_task", {{"id", "missing"}}),
              (Answer{false, quoted("任务不存在: missing")}));

    // The ids are given in the wanted order, and the list comes back in that order.
    EXPECT_EQ(caller.call("update_baidu_sync_task_order", {{"ids", {copy, second, first}}}), (Answer{true, "null"}));
    auto listed = caller.result("list_baidu_sync_tasks");
    EXPECT_EQ(listed[0]["id"], copy);
    EXPECT_EQ(listed[2]["id"], first);

    EXPECT_EQ(caller.call("enable_baidu_sync_task", {{"id", first}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.result("get_baidu_sync_task", {{"id", first}})["enabled"], true);
    // Enabling or deleting an unknown id succeeds without doing anything, unlike duplicating one,
    // which fails.
    EXPECT_EQ(caller.call("enable_baidu_sync_task", {{"id", "missing"}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("delete_baidu_sync_task", {{"id", first}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("delete_baidu_sync_task", {{"id", "missing"}}), (Answer{true, "null"}));
    // Two created and one copied, less the one deleted.
    EXPECT_EQ(task_count(), 2u);
}

// Refusal text naming the task already stored, not the one being created or edited.
std::string overlap_text(const std::string& name) {
    return quoted("目标目录与同步任务「" + name + "」的目标目录重叠，镜像同步会删除对方的文件");
}

// Two targets conflict when they are the same folder or one contains the other, they belong to the
// same account, and at least one of the tasks mirrors. It does not matter which of the two is the
// mirror or which came first.
TEST_F(SyncCommands, TargetsThatOverlapAMirrorAreRefusedOnCreateAndEdit) {
    struct Case {
        const char* name;
        json stored;  // the task already there
        json other;   // the task created, or the edit of a task elsewhere
        bool refused;
    };
    // Paths are compared folder by folder after extra slashes are dropped: //追剧/ equals /追剧, while
    // /a/bc is not inside /a/b although the text begins the same way.
    const Case cases[] = {
        {"equal", {{"target_path", "/追剧"}, {"full_sync", true}}, {{"target_path", "/追剧"}}, true},
        {"equal_written_otherwise", {{"target_path", "/追剧"}}, {{"target_path", "//追剧/"}, {"full_sync", true}}, true},
        {"inside", {{"target_path", "/a"}, {"full_sync", true}}, {{"target_path", "/a/b/c"}}, true},
        {"containing", {{"target_path", "/a/b"}}, {{"target_path", "/a"}, {"full_sync", true}}, true},
        {"sibling_with_prefix", {{"target_path", "/a/b"}, {"full_sync", true}}, {{"target_path", "/a/bc"}, {"full_sync", true}},
         false},
        {"other_account", {{"target_path", "/a"}, {"full_sync", true}}, {{"target_path", "/a"}, {"account_uk", 22}, {"full_sync", true}},
         false},
        {"neither_mirrors", {{"target_path", "/a"}}, {{"target_path", "/a/b"}}, false},
    };
    // Deletes through the command, so each half of a case starts with no tasks. A failed ASSERT
    // leaves only this lambda, not the test.
    auto clear = [&] {
        for (const auto& task : caller.result("list_baidu_sync_tasks")) {
            ASSERT_TRUE(caller.call("delete_baidu_sync_task", {{"id", task["id"]}}).ok);
        }
    };
    for (const auto& c : cases) {
        auto stored = c.stored;
        stored["name"] = "旧任务";
        // An accepted create answers with a new id that cannot be known beforehand, so for those
        // cases only the ok flag is compared.
        auto expected = c.refused ? Answer{false, overlap_text("旧任务")} : Answer{true, ""};
        create(stored);
        auto created = caller.call("create_baidu_sync_task", {{"input", input(c.other)}});
        EXPECT_EQ(created.ok, expected.ok) << c.name;
        if (c.refused) {
            EXPECT_EQ(created, expected) << c.name;
        }
        // The same stored task is created again below; if this one stayed, a mirror would be
        // refused because of its own earlier copy.
        clear();

        // The same target reached by editing a task that stood apart.
        create(stored);
        auto apart = create({{"name", "别处"}, {"target_path", "/别处"}});
        auto edited = caller.result("get_baidu_sync_task", {{"id", apart}});
        // An update sends the whole task, so the fields of the case are laid over the stored one
        // and the rest stays as loaded.
        for (const auto& [key, value] : c.other.items()) edited[key] = value;
        auto updated = caller.call("update_baidu_sync_task", {{"task", edited}});
        EXPECT_EQ(updated.ok, expected.ok) << c.name;
        if (c.refused) {
            EXPECT_EQ(updated, expected) << c.name;
            // A refused edit has to leave the stored target as it was.
            EXPECT_EQ(caller.result("get_baidu_sync_task", {{"id", apart}})["target_path"], "/别处") << c.name;
        }
        clear();
    }
}

// The overlap check has to leave out the task being edited; compared with itself, a mirror could
// never be saved again.
TEST_F(SyncCommands, AMirrorTaskEditsItselfButItsCopyIsRefused) {
    auto mirror = create({{"name", "镜像"}, {"full_sync", true}});
    auto task = caller.result("get_baidu_sync_task", {{"id", mirror}});
    task["name"] = "镜像改名";
    EXPECT_EQ(caller.call("update_baidu_sync_task", {{"task", task}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("enable_baidu_sync_task", {{"id", mirror}}), (Answer{true, "null"}));

    // A copy would write into the mirror's own target, so it is refused as a
    // create of that target would be, and nothing is stored.
    EXPECT_EQ(caller.call("duplicate_baidu_sync_task", {{"id", mirror}}), (Answer{false, overlap_text("镜像改名")}));
    EXPECT_EQ(task_count(), 1u);
    EXPECT_EQ(caller.call("update_baidu_sync_task", {{"task", task}}), (Answer{true, "null"}));

    // A task apart from every mirror is copied, target and all.
    auto plain = create({{"name", "普通"}, {"target_path", "/别处"}});
    EXPECT_TRUE(caller.call("duplicate_baidu_sync_task", {{"id", plain}}).ok);
    // The mirror, the plain task and its copy.
    EXPECT_EQ(task_count(), 3u);
}

TEST_F(SyncCommands, RunNowStopAndDeletingARunningTask) {
    // Blocked executors keep a run in progress, so the second run-now meets a task that is still
    // running.
    executors.block(true);
    auto id = create();
    EXPECT_EQ(caller.call("run_baidu_sync_task_now", {{"id", id}}), (Answer{true, vextral::testing::quoted(id)}));
    // Wait until the run has really begun before asking again.
    ASSERT_TRUE(executors.wait_started(id, 1));
    EXPECT_EQ(caller.call("run_baidu_sync_task_now", {{"id", id}}), (Answer{false, quoted("任务正在运行中")}));
    EXPECT_EQ(caller.call("run_baidu_sync_task_now", {{"id", "missing"}}), (Answer{false, quoted("任务不存在: missing")}));

    // A run that takes long to stop keeps its task: nothing is deleted under it.
    executors.linger(true);
    Answer deleted;
    // The delete waits on the fake clock for the run to end, so it needs a thread of its own while
    // this one moves the time.
    std::thread deleting([&] { deleted = caller.call("delete_baidu_sync_task", {{"id", id}}); });
    // The order matters: time may advance only once the delete is asleep on the clock. Advanced
    // earlier, the 10 seconds would pass before its wait began, and the join could hang.
    clock->wait_for_sleepers(1);
    clock->advance(10s);
    deleting.join();
    EXPECT_EQ(deleted, (Answer{false, quoted("任务正在停止，请稍后再删除")}));
    // The delete was refused, but the stop it asked for has been recorded.
    EXPECT_EQ(caller.result("get_baidu_sync_task", {{"id", id}})["status"], "stopped");

    // Once the run has ended, delete removes the task and its history.
    executors.release();
    EXPECT_EQ(caller.call("delete_baidu_sync_task", {{"id", id}}), (Answer{true, "null"}));
    EXPECT_EQ(task_count(), 0u);
    // The run's execution log went with the task.
    EXPECT_EQ(caller.call("list_baidu_sync_execution_logs", {{"taskId", id}}), (Answer{true, "[]"}));

    auto other = create();
    // Without lingering a run ends soon after it is told to stop, so this delete succeeds with no
    // help from the clock.
    executors.linger(false);
    EXPECT_EQ(caller.call("run_baidu_sync_task_now", {{"id", other}}), (Answer{true, vextral::testing::quoted(other)}));
    ASSERT_TRUE(executors.wait_started(other, 1));
    EXPECT_EQ(caller.call("stop_baidu_sync_task", {{"id", other}}), (Answer{true, "null"}));
    // Stopping an unknown task succeeds, as deleting one does.
    EXPECT_EQ(caller.call("stop_baidu_sync_task", {{"id", "missing"}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("delete_baidu_sync_task", {{"id", other}}), (Answer{true, "null"}));
}

TEST_F(SyncCommands, LogsRecordsAndDashboard) {
    auto& history = *caller.services().history_db;
    // A connection of its own, so that 250 rows can go in with one transaction. Row i has
    // timestamp 100 + i and i in its message, which lets a line be traced back to its row.
    auto raw = db::connection::open_db(dir / db::kDatabaseFileName).value();
    ASSERT_TRUE(raw.exec("BEGIN"));
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(raw.exec(fmt::format("INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) "
                                         "VALUES ('sync', 't', {}, 'info', '第{}行')",
                                         100 + i, i)));
    }
    ASSERT_TRUE(raw.exec("COMMIT"));
    // A batch entry with the same task id, to show that sync logs are read and cleared without
    // touching other kinds.
    ASSERT_TRUE(history.insert_log("batch", "t", 1, "info", "batch", std::nullopt));
    auto lines = caller.result("get_baidu_sync_task_logs", {{"taskId", "t"}});
    // Without a limit the newest 200 lines are returned, oldest first. Of rows 0 to 249 that
    // leaves 50 to 249, so the first line has timestamp 150.
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines[0].dump(), R"({"task_id":"t","timestamp":150,"level":"info","message":"第50行"})");
    EXPECT_EQ(lines[199]["message"], "第249行");
    // The limit also counts from the newest end: 2 gives rows 248 and 249, in that order.
    EXPECT_EQ(caller.result("get_baidu_sync_task_logs", {{"taskId", "t"}, {"limit", 2}})[0]["message"], "第248行");
    EXPECT_EQ(caller.call("get_baidu_sync_task_logs", {{"taskId", "t"}, {"limit", 0}}), (Answer{true, "[]"}));
    // A negative limit means no limit, while 0 gives nothing.
    EXPECT_EQ(caller.result("get_baidu_sync_task_logs", {{"taskId", "t"}, {"limit", -1}}).size(), 250u);
    EXPECT_EQ(caller.call("clear_baidu_sync_task_logs", {{"taskId", "t"}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("get_baidu_sync_task_logs", {{"taskId", "t"}}), (Answer{true, "[]"}));
    EXPECT_EQ(history.get_logs("batch", "t", std::nullopt).value().size(), 1u);

    auto& store = *caller.services().sync_db;
    // The runs start at 10, 11 and 12, which the time filters below depend on.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.insert_execution_log(
            {.id = "e" + std::to_string(i), .task_id = "t", .sync_type = "share", .started_at = 10 + i, .status = "success"}));
    }
    ASSERT_TRUE(store.insert_file_records(std::vector<baidu_sync::SyncFileRecord>{
        {.execution_id = "e1", .task_id = "t", .sync_type = "share", .filename = "a", .status = "success", .synced_at = 1}}));
    auto all = caller.result("list_baidu_sync_execution_logs", {{"taskId", "t"}});
    ASSERT_EQ(all.size(), 3u);
    // Unlike log lines, runs are listed newest first.
    EXPECT_EQ(all[0]["id"], "e2");
    // A start time without an end time does not filter, so all three runs come back. With both
    // given, the bounds are inclusive, and 11 to 11 finds e1 alone.
    EXPECT_EQ(caller.result("list_baidu_sync_execution_logs", {{"taskId", "t"}, {"startTime", 11}}).size(), 3u);
    EXPECT_EQ(caller.result("list_baidu_sync_execution_logs", {{"taskId", "t"}, {"startTime", 11}, {"endTime", 11}}).size(), 1u);
    EXPECT_EQ(caller.result("list_baidu_sync_execution_logs", {{"taskId", "t"}, {"limit", 1}}).size(), 1u);
    EXPECT_EQ(caller.result("list_baidu_sync_file_records", {{"executionId", "e1"}})[0]["filename"], "a");
    EXPECT_EQ(caller.call("list_baidu_sync_file_records", {{"executionId", "x"}}), (Answer{true, "[]"}));

    // The range 0 to 11 takes in the runs at 10 and 11 and leaves out the one at 12, hence two
    // recent logs and two successes.
    auto stats = caller.result("get_baidu_sync_dashboard_stats", {{"startTime", 0}, {"endTime", 11}, {"granularity", "day"}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : stats.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"total_tasks", "active_tasks", "total_files_synced", "total_runs",
                                              "recent_logs", "daily_stats", "status_counts"}));
    EXPECT_EQ(stats["recent_logs"].size(), 2u);
    EXPECT_EQ(stats["status_counts"].dump(), R"({"success":2})");
    // A range without runs gives an empty object for the counts, not null, and an empty
    // granularity is accepted.
    EXPECT_EQ(caller.result("get_baidu_sync_dashboard_stats", {{"startTime", 50}, {"endTime", 60}, {"granularity", ""}})
                  ["status_counts"].dump(),
              "{}");
}

}  // namespace
