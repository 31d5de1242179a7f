// The sync store on a real SQLite file.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/registry.h"
#include "baidu_sync/dashboard_stats.h"
#include "baidu_sync/share_key_cache.h"
#include "baidu_sync/sync_fixture.h"
#include "common/json_record_writer.h"
#include "support/log_capture.h"
#include "support/time_zone.h"

using namespace vextral;
using namespace vextral::baidu_sync;

namespace {

// Tests call the store directly and use sql() and `raw` on the same database where they need
// damaged rows, triggers that force a failure, or a look at tables for which the store has no
// reader.
class SyncDb : public ::testing::Test, protected vextral::testing::SyncStoreFixture {
protected:
    // Inserts a run record and returns it, so that a test can fill in counts or a duration and
    // pass it on to update_execution_log().
    SyncExecutionLog run(const std::string& task_id, const std::string& id, std::int64_t started_at,
                         std::string status = "success") {
        SyncExecutionLog log{.id = id, .task_id = task_id, .sync_type = "share", .started_at = started_at,
                             .status = std::move(status)};
        EXPECT_TRUE(store->insert_execution_log(log));
        return log;
    }

    std::vector<std::int32_t> sort_orders(const std::vector<std::string>& ids) {
        std::vector<std::int32_t> orders;
        for (const auto& id : ids) orders.push_back(task(id).sort_order);
        return orders;
    }
};

TEST_F(SyncDb, CreatePlacesTasksLastDisabledAndScheduled) {
    auto first = create();
    auto second = create();
    EXPECT_NE(first, second);
    // The first task gets 1 and each new one the highest order plus one.
    EXPECT_EQ(sort_orders({first, second}), (std::vector<std::int32_t>{1, 2}));
    auto stored = task(first);
    EXPECT_FALSE(stored.enabled);
    EXPECT_EQ(stored.status, "idle");
    // A due time is set although the task is disabled; what keeps it from running is the disabled
    // state.
    EXPECT_EQ(stored.next_run_at, kStart + 600);
    EXPECT_EQ(stored.source_selected_dirs, R"(["/剧集/第一季"])");
    EXPECT_EQ(stored.page_size, 1000);
    EXPECT_EQ(stored.transfer_batch_size, 200);
    EXPECT_EQ(stored.max_concurrent_dirs, 5);
    EXPECT_FALSE(stored.full_sync);
    EXPECT_EQ(stored.created_at, kStart);

    auto third = create();
    // The listed ids get their positions counted from 0, and an unknown id is passed over without
    // an error.
    ASSERT_TRUE(store->update_task_order({third, first, second, "no-such-task"}));
    EXPECT_EQ(sort_orders({third, first, second}), (std::vector<std::int32_t>{0, 1, 2}));
    auto fourth = create();
    // The highest order is now 2, so the new task gets 3.
    EXPECT_EQ(task(fourth).sort_order, 3);
    // An empty list is accepted and changes nothing: the third task is still first in the listing
    // below.
    ASSERT_TRUE(store->update_task_order({}));

    auto listed = store->list_tasks(std::nullopt).value();
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.front().id, third);
    EXPECT_TRUE(store->list_tasks(std::string("friend")).value().empty());
    // An unknown id is an empty value, not an error. An error here would mean that the read itself
    // failed.
    EXPECT_FALSE(store->get_task("missing").value());
}

TEST_F(SyncDb, DuplicateCopiesTheSourceButNotTheHistory) {
    auto input = share_input();
    input.full_sync = true;
    input.sync_rules = "[]";
    auto original = create(input);
    // From here the original is given a state, totals, a last result and a start time, so that
    // each thing a copy must not take over differs from that of a new task.
    ASSERT_TRUE(store->enable_task(original));
    ASSERT_TRUE(store->increment_task_stats(original, 4));
    ASSERT_TRUE(store->update_last_execution(original, "partial", std::string("x")));
    ASSERT_TRUE(store->mark_task_started(original, kStart, std::nullopt, "running").value());
    // Written past the store because update_task() does not touch this column. A copy with 50 must
    // have read it from the original row, as a new task gets 1000.
    sql("UPDATE baidu_sync_tasks SET page_size = 50");

    clock->advance(std::chrono::seconds(30));
    auto copy_id = store->duplicate_task(original).value();
    auto copy = task(copy_id);
    EXPECT_EQ(copy.name, "追剧 - 副本");
    EXPECT_FALSE(copy.enabled);
    EXPECT_EQ(copy.status, "idle");
    EXPECT_EQ(copy.total_runs, 0);
    EXPECT_EQ(copy.total_files_synced, 0);
    EXPECT_FALSE(copy.last_run_at || copy.last_execution_status || copy.last_error_message);
    EXPECT_EQ(copy.page_size, 50);
    EXPECT_TRUE(copy.full_sync);
    EXPECT_EQ(copy.sync_rules, "[]");
    // Counted from the moment of copying, 30 s after the start: kStart + 630.
    EXPECT_EQ(copy.next_run_at, kStart + 30 + 600);
    EXPECT_EQ(copy.sort_order, 2);
    EXPECT_EQ(store->duplicate_task("missing").error(), "任务不存在: missing");
    // The failed copy above left no row behind.
    EXPECT_EQ(store->list_tasks(std::nullopt).value().size(), 2u);
}

TEST_F(SyncDb, EachCopyOfATaskGetsANameOfItsOwn) {
    auto original = create();
    auto name_of = [&](const std::string& id) { return task(id).name; };
    EXPECT_EQ(name_of(store->duplicate_task(original).value()), "追剧 - 副本");
    auto second = store->duplicate_task(original).value();
    EXPECT_EQ(name_of(second), "追剧 - 副本 2");
    EXPECT_EQ(name_of(store->duplicate_task(original).value()), "追剧 - 副本 3");
    // A copy of a copy is named after it; a freed name is taken again.
    EXPECT_EQ(name_of(store->duplicate_task(second).value()), "追剧 - 副本 2 - 副本");
    ASSERT_TRUE(store->delete_task(second));
    // The lowest free number is taken, not the highest plus one: with 2 deleted and 3 still there,
    // the next copy is 2 again.
    EXPECT_EQ(name_of(store->duplicate_task(original).value()), "追剧 - 副本 2");
}

TEST_F(SyncDb, UpdateWritesTheFormsFieldsOnly) {
    auto id = create();
    ASSERT_TRUE(store->enable_task(id));
    ASSERT_TRUE(store->increment_task_stats(id, 3));
    // The edit starts from the whole stored task, as a form does, and then changes fields that
    // belong to the form together with fields that belong to the scheduler.
    auto edited = task(id);
    edited.name = "改名";
    edited.status = "running";  // stale, as a form loaded during a run sends it back
    edited.enabled = false;
    edited.schedule_type = "cron";
    edited.cron_expression = "@hourly";
    // Must be ignored: the store works out the due time anew from the schedule that was edited.
    edited.next_run_at = 1;
    edited.total_runs = 99;
    edited.sort_order = 42;
    edited.page_size = 7;
    ASSERT_TRUE(store->update_task(edited));
    auto stored = task(id);
    EXPECT_EQ(stored.name, "改名");
    EXPECT_EQ(stored.status, "idle");
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.next_run_at, kStart + 3600);  // 02:00 UTC, the next full hour
    // The one run counted by increment_task_stats() above, not the 99 of the edit.
    EXPECT_EQ(stored.total_runs, 1);
    EXPECT_EQ(stored.sort_order, 1);
    EXPECT_EQ(stored.page_size, 1000);
    auto missing = edited;
    missing.id = "missing";
    // Updating a task that does not exist succeeds and changes nothing.
    EXPECT_TRUE(store->update_task(missing));
}

TEST_F(SyncDb, RowsOfTheWrongStorageClassFailTheRead) {
    add_account(11);
    auto id = create();
    ASSERT_TRUE(store->enable_task(id));
    // Makes the task due. Otherwise get_due_tasks() would filter the damaged row out and succeed
    // without reading its columns.
    ASSERT_TRUE(store->update_task_status(id, "idle", kStart));
    struct Damage {
        std::string change, undo, message;
    };
    // SQLite keeps a value of another type when the column cannot convert it, so each of these
    // changes is really stored. 4294967296 is 2^32: it is an integer, but does not fit the 32-bit
    // field, and plain narrowing would turn it into 0 unnoticed.
    const Damage damages[] = {
        {"page_size = 'big'", "page_size = 1000", "Invalid column type Text at index: 14, name: page_size"},
        {"sort_order = 4294967296", "sort_order = 1", "Integer 4294967296 out of range at index: 24, name: sort_order"},
        {"interval_seconds = 1.5", "interval_seconds = 600",
         "Invalid column type Real at index: 10, name: interval_seconds"},
        {"name = CAST(x'ff' AS TEXT)", "name = 'n'", "Invalid UTF-8 text at index: 1, name: name"},
        {"target_path = x'2f61'", "target_path = '/a'", "Invalid column type Blob at index: 7, name: target_path"},
    };
    for (const auto& damage : damages) {
        // One column is damaged at a time and repaired at the end of the round, so each message
        // can come only from its own change.
        sql("UPDATE baidu_sync_tasks SET " + damage.change);
        EXPECT_EQ(store->get_task(id).error(), damage.message) << damage.change;
        // One bad row fails the whole list rather than being left out of it.
        EXPECT_EQ(store->list_tasks(std::nullopt).error(), damage.message) << damage.change;
        EXPECT_FALSE(store->get_due_tasks(kStart)) << damage.change;
        sql("UPDATE baidu_sync_tasks SET " + damage.undo);
    }
    EXPECT_TRUE(store->get_task(id));
}

TEST_F(SyncDb, MultiStatementWritesAreAllOrNothing) {
    auto id = create();
    ASSERT_TRUE(store->insert_execution_log({.id = "e1", .task_id = id, .sync_type = "share", .status = "success"}));
    // Two log lines under the same task id but of different task types. Deleting the sync task may
    // take only the first.
    sql("INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) VALUES ('sync', '" + id +
        "', 1, 'info', 'a'), ('batch', '" + id + "', 1, 'info', 'b')");

    // Makes one statement inside delete_task() fail. ABORT undoes only the statement it hits, so
    // finding the task still there below means that the store rolled back the rest itself.
    sql("CREATE TRIGGER no_log_delete BEFORE DELETE ON baidu_sync_execution_logs BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_EQ(store->delete_task(id).error(), "kept");
    EXPECT_TRUE(store->get_task(id).value());
    sql("DROP TRIGGER no_log_delete");
    ASSERT_TRUE(store->delete_task(id));
    EXPECT_FALSE(store->get_task(id).value());
    EXPECT_TRUE(store->list_execution_logs(id, std::nullopt).value().empty());
    EXPECT_EQ(raw.query_int64("SELECT COUNT(*) FROM baidu_task_logs WHERE task_type = 'sync'").value(), 0);
    EXPECT_EQ(raw.query_int64("SELECT COUNT(*) FROM baidu_task_logs WHERE task_type = 'batch'").value(), 1);
    // Deleting an unknown task is no error.
    EXPECT_TRUE(store->delete_task("missing"));

    auto a = create(), b = create(), c = create();
    // The order c, b, a writes 0 to c and then fails on the 1 for b. Unless c is rolled back to 3,
    // the check below sees its 0.
    sql("CREATE TRIGGER no_second BEFORE UPDATE OF sort_order ON baidu_sync_tasks WHEN NEW.sort_order = 1 "
        "BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(store->update_task_order({c, b, a}).error(), "no");
    EXPECT_EQ(sort_orders({a, b, c}), (std::vector<std::int32_t>{1, 2, 3}));

    std::vector<SyncFileRecord> records;
    for (int i = 0; i < 5; ++i) {
        records.push_back({.execution_id = "e2", .task_id = a, .sync_type = "share",
                           .filename = "f" + std::to_string(i), .status = "success", .synced_at = i});
    }
    sql("CREATE TRIGGER no_third BEFORE INSERT ON baidu_sync_file_records WHEN NEW.filename = 'f2' "
        "BEGIN SELECT RAISE(ABORT, 'third'); END");
    // File records are the exception to all or nothing: f0 and f1, written before the failing f2,
    // stay, and nothing after it is written.
    EXPECT_EQ(store->insert_file_records(records).error(), "third");
    auto kept = store->list_file_records("e2").value();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].filename, "f1");
    EXPECT_TRUE(store->insert_file_records({}));
}

TEST_F(SyncDb, DueTasksNeedAnActiveAccountAndAnIdleEnabledTask) {
    add_account(11);
    add_account(12, "0");
    // Makes an enabled, idle task for the given account, so that each call below differs from a
    // due task in one condition only.
    auto due_at = [&](std::int64_t uk, std::optional<std::int64_t> next) {
        auto id = create(share_input(uk));
        EXPECT_TRUE(store->enable_task(id));
        EXPECT_TRUE(store->update_task_status(id, "idle", next));
        return id;
    };
    // Created before the earlier one, so the order of the result must come from the due times.
    auto later = due_at(11, kStart);
    auto earlier = due_at(11, kStart - 10);
    due_at(11, kStart + 1);      // not yet
    due_at(11, std::nullopt);    // not scheduled
    due_at(12, kStart - 20);     // inactive account
    due_at(13, kStart - 20);     // no account row
    auto disabled = create();    // created disabled
    ASSERT_TRUE(store->update_task_status(disabled, "idle", kStart - 30));
    auto running = due_at(11, kStart - 40);
    ASSERT_TRUE(store->update_task_status(running, "running", kStart - 40));

    auto due = store->get_due_tasks(kStart).value();
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].id, earlier);
    EXPECT_EQ(due[1].id, later);

    // The loop's start mark takes a task only while it is enabled and idle.
    ASSERT_TRUE(store->stop_task(later));
    // The refused mark is a value of false, not an error: the task was stopped after it had been
    // read as due. Its due time must stay, which is checked below.
    EXPECT_FALSE(store->mark_task_started(later, kStart, std::nullopt, "running").value());
    EXPECT_EQ(task(later).status, "stopped");
    EXPECT_EQ(task(later).next_run_at, kStart);
    EXPECT_TRUE(store->mark_task_started(earlier, kStart + 5, std::nullopt, "running").value());
    EXPECT_EQ(task(earlier).last_run_at, kStart + 5);
    // The mark writes the due time it is given, here none, so a started task is not due again
    // while it runs.
    EXPECT_FALSE(task(earlier).next_run_at);
}

TEST_F(SyncDb, AccountLookups) {
    // The second argument is put into the SQL as it is written, which is why the text value for
    // account 6 brings its own quotes.
    add_account(1, "0");
    add_account(2, "1", "bduss-two");
    add_account(3, "2");
    add_account(4, "-1");
    add_account(6, "'yes'");
    EXPECT_FALSE(store->is_account_active(1));
    EXPECT_TRUE(store->is_account_active(2));
    // Only the value 1 means active; another number, a text or a missing row does not.
    EXPECT_FALSE(store->is_account_active(3));
    EXPECT_FALSE(store->is_account_active(4));
    EXPECT_FALSE(store->is_account_active(5));
    EXPECT_FALSE(store->is_account_active(6));
    // An inactive account can still be read.
    EXPECT_EQ(store->get_account(1).value().username, "user");
    // A missing account is an error here, while the lookup by bduss below gives an empty value.
    EXPECT_EQ(store->get_account(5).error(), "未找到账户: uk=5");
    EXPECT_EQ(store->account_uk_by_bduss("bduss-two").value(), 2);
    EXPECT_FALSE(store->account_uk_by_bduss("nobody").value());
    sql("ALTER TABLE baidu_accounts RENAME TO gone");
    // With the table gone the query fails, and the account then counts as inactive instead of the
    // error reaching the caller.
    EXPECT_FALSE(store->is_account_active(2));
}

TEST_F(SyncDb, StartRepairsWhatAnEndedProcessLeftRunning) {
    auto scheduled = create();
    auto left_running = create();
    auto stopped = create();
    // Running without a due time, as a start leaves a task. The next one is running too but has a
    // due time, which the repair must keep.
    ASSERT_TRUE(store->update_task_status(left_running, "running", std::nullopt));
    ASSERT_TRUE(store->update_task_status(scheduled, "running", kStart + 99));
    ASSERT_TRUE(store->stop_task(stopped));
    run(left_running, "open", kStart - 50, "running");
    run(scheduled, "closed", kStart - 60, "success");

    vextral::testing::LogCapture logs;
    clock->advance(std::chrono::seconds(10));
    auto repaired = store->reset_running_tasks().value();
    // The stopped task is not touched, so two of the three are reset.
    EXPECT_EQ(repaired.tasks_reset, 2);
    EXPECT_EQ(repaired.runs_closed, 1);
    EXPECT_EQ(task(left_running).status, "idle");
    EXPECT_EQ(task(left_running).next_run_at, kStart + 10 + 600);  // it would otherwise never be due again
    EXPECT_EQ(task(left_running).last_execution_status, "failed");
    EXPECT_EQ(task(left_running).last_error_message, "程序退出时任务仍在运行");
    EXPECT_EQ(task(scheduled).next_run_at, kStart + 99);
    // Its only run record had already ended, so no failure is put on this task.
    EXPECT_FALSE(task(scheduled).last_execution_status);
    EXPECT_EQ(task(stopped).status, "stopped");
    auto closed = store->list_execution_logs(left_running, std::nullopt).value().front();
    EXPECT_EQ(closed.status, "failed");
    EXPECT_EQ(closed.error_message, "程序退出时任务仍在运行");
    EXPECT_EQ(closed.finished_at, kStart + 10);
    EXPECT_EQ(store->list_execution_logs(scheduled, std::nullopt).value().front().status, "success");
    EXPECT_EQ(logs.messages(), (std::vector<std::string>{"重置了 2 个残留 running 状态的同步任务",
                                                         "关闭了 1 条残留 running 状态的执行记录"}));
    // A second repair finds nothing left running.
    EXPECT_EQ(store->reset_running_tasks().value().tasks_reset, 0);
}

// A later run settles what an earlier one left unconfirmed: the record takes
// its status, and the earlier run's counts move with it.
TEST_F(SyncDb, SettledRecordsLeaveUnconfirmedAndMoveTheirRunsCounts) {
    run("t", "e1", 1000);
    // Sets the counts the settling starts from, 1 new and 3 unconfirmed, which match the four
    // records below.
    SyncExecutionLog ended{.id = "e1", .status = "partial", .files_new = 1, .files_unconfirmed = 3};
    ASSERT_TRUE(store->update_execution_log(ended));
    auto record = [](std::string path, std::string operation, std::string status) {
        return SyncFileRecord{.execution_id = "e1", .task_id = "t", .sync_type = "share", .filename = "f",
                              .target_path = std::move(path), .status = std::move(status), .synced_at = 1,
                              .operation_type = std::move(operation)};
    };
    ASSERT_TRUE(store->insert_file_records(std::vector<SyncFileRecord>{
        record("/t/a", "delete", "unconfirmed"), record("/t/b", "transfer", "unconfirmed"),
        record("/t/c", "transfer", "unconfirmed"), record("/t/d", "transfer", "success")}));
    auto open = store->list_unconfirmed_records("t").value();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0].target_path, "/t/a");
    EXPECT_TRUE(store->list_unconfirmed_records("other").value().empty());

    // Each entry names its record by run, target path and operation. The last one names a record
    // that is already a success and must have no effect.
    const RecordSettlement settled[] = {{"e1", "/t/a", "delete", "deleted", std::nullopt},
                                        {"e1", "/t/b", "transfer", "success", std::nullopt},
                                        {"e1", "/t/c", "transfer", "failed", std::string("未能转存")},
                                        {"e1", "/t/d", "transfer", "failed", std::string("not unconfirmed")}};
    ASSERT_TRUE(store->settle_records(settled, true));
    EXPECT_TRUE(store->list_unconfirmed_records("t").value().empty());
    auto row = store->list_execution_logs("t", 1).value().at(0);
    // The three settled records leave this count, 3 to 0, and go where their result belongs: the
    // deletion makes 1 deleted, the confirmed transfer takes new files from 1 to 2, and the lost
    // one makes 1 failed. The ignored entry would have made it 2.
    EXPECT_EQ(row.files_unconfirmed, 0);
    EXPECT_EQ(row.files_deleted, 1);
    EXPECT_EQ(row.files_new, 2);
    EXPECT_EQ(row.files_failed, 1);
    auto records = store->list_file_records("e1").value();
    EXPECT_EQ(records[2].error_message, "未能转存");
    EXPECT_EQ(records[3].status, "success") << "a record that was not unconfirmed stays as it was";
}

TEST_F(SyncDb, RunHistoryListsAndRecords) {
    // The runs start at 1000 to 1059, so the number in an id is also its offset in time.
    for (int i = 0; i < 60; ++i) run("t", "e" + std::to_string(i), 1000 + i);
    run("other", "x", 1030);
    // Without a limit the store returns the newest 50.
    EXPECT_EQ(store->list_execution_logs("t", std::nullopt).value().size(), 50u);
    EXPECT_EQ(store->list_execution_logs("t", std::nullopt).value().front().id, "e59");
    EXPECT_TRUE(store->list_execution_logs("t", 0).value().empty());
    // A negative limit means no limit, as in SQLite itself, while 0 returns nothing.
    EXPECT_EQ(store->list_execution_logs("t", -1).value().size(), 60u);
    auto range = store->list_execution_logs_in_range("t", 1010, 1020, std::nullopt).value();
    // Both ends of the range belong to it: 1010 to 1020 makes 11 runs.
    ASSERT_EQ(range.size(), 11u);
    EXPECT_EQ(range.front().id, "e20");
    EXPECT_EQ(range.back().id, "e10");
    EXPECT_TRUE(store->list_execution_logs_in_range("t", 1020, 1010, std::nullopt).value().empty());
    // A second run with an id already in use is refused, not written over the first.
    EXPECT_FALSE(store->insert_execution_log({.id = "e1", .task_id = "t", .sync_type = "share", .status = "x"}));

    // The task, the type and the start time given here must not reach the row: an update finds it
    // by id and writes only what the end of a run determines.
    SyncExecutionLog finished{.id = "e1", .task_id = "ignored", .sync_type = "ignored", .started_at = 1,
                              .finished_at = 1005, .status = "partial", .files_new = 3, .files_failed = 1,
                              .duration_ms = 4200, .api_calls_count = 0, .concurrent_dirs_avg = 2.5, .transfer_ms = 7};
    ASSERT_TRUE(store->update_execution_log(finished));
    // An update that matches no row succeeds.
    ASSERT_TRUE(store->update_execution_log({.id = "no-row", .status = "x"}));
    auto stored = store->list_execution_logs_in_range("t", 1001, 1001, std::nullopt).value().front();
    EXPECT_EQ(stored.task_id, "t");
    EXPECT_EQ(stored.started_at, 1001);
    // Pins the names, their order and the difference between unset and zero: values that were not
    // measured are null, while a measured 0 of api_calls_count stays 0.
    EXPECT_EQ(app::to_compact_json(common::to_json_value(stored)),
              R"({"id":"e1","task_id":"t","sync_type":"share","started_at":1001,"finished_at":1005,)"
              R"("status":"partial","files_new":3,"files_skipped":0,"files_deleted":0,"files_failed":1,)"
              R"("files_renamed":0,"error_message":null,"duration_ms":4200,"api_calls_count":0,)"
              R"("api_avg_response_ms":null,"retry_count":null,"rate_limit_waits_count":null,)"
              R"("rate_limit_wait_ms":null,"peak_memory_mb":null,"concurrent_dirs_avg":2.5,"list_files_ms":null,)"
              R"("md5_dedup_ms":null,"transfer_ms":7,"rename_ms":null,"delete_ms":null,"mirror_sync_ms":null,"files_unconfirmed":0})");

    std::vector<SyncFileRecord> records = {
        {.execution_id = "e1", .task_id = "t", .sync_type = "share", .filename = "a.mp4", .md5 = "m",
         .file_size = 9, .source_path = "/s/a.mp4", .target_path = "/t/a.mp4", .status = "success", .synced_at = 5,
         .is_directory = false, .operation_type = "transfer", .operation_time = 5, .netdisk_path = "/t/a.mp4"},
        {.execution_id = "e1", .task_id = "t", .sync_type = "share", .filename = "旧", .status = "deleted",
         .synced_at = 6, .is_directory = true, .operation_type = "delete"},
    };
    ASSERT_TRUE(store->insert_file_records(records));
    auto listed = store->list_file_records("e1").value();
    ASSERT_EQ(listed.size(), 2u);
    // Ids rise in the order of insertion, which is also the order of the listing.
    EXPECT_LT(*listed[0].id, *listed[1].id);
    EXPECT_EQ(app::to_compact_json(common::to_json_value(listed[1])),
              R"({"id":2,"execution_id":"e1","task_id":"t","sync_type":"share","filename":"旧","new_name":null,)"
              R"("md5":null,"file_size":0,"source_path":null,"target_path":null,"status":"deleted",)"
              R"("error_message":null,"synced_at":6,"is_directory":true,"operation_type":"delete",)"
              R"("operation_time":null,"netdisk_path":null})");
    EXPECT_TRUE(store->list_file_records("none").value().empty());
}

// A run's records are read a page at a time, every filter of the run's
// detail applied in the query, with the count of all that pass.
TEST_F(SyncDb, FileRecordPagesFilterInTheQuery) {
    std::vector<SyncFileRecord> records;
    // Every third record failed, which makes 10; odd ones are renames; only the first 20 have a
    // drive path; the last one is a folder. The expected totals below follow from this.
    for (int i = 0; i < 30; ++i) {
        const bool failed = i % 3 == 0;
        const std::string name = fmt::format("文件{:02}.MP4", i);
        records.push_back({.execution_id = "e1", .task_id = "t", .sync_type = "share", .filename = name,
                           .status = failed ? "failed" : "success", .synced_at = i, .is_directory = i == 29,
                           .operation_type = i % 2 ? "rename" : "transfer", .operation_time = 100 + i,
                           .netdisk_path = i < 20 ? "/剧集/" + name : ""});
    }
    // Belongs to another run and would show up in the totals if a filter lost the run id.
    records.push_back({.execution_id = "e2", .task_id = "t", .sync_type = "share", .filename = "other", .status = "failed"});
    ASSERT_TRUE(store->insert_file_records(records));

    auto names = [](const FileRecordPage& page) {
        std::string text;
        // Takes the two digits after the Chinese prefix. Positions in a std::string are bytes, so
        // the prefix is measured instead of counted as two characters.
        for (const auto& r : page.records) text += r.filename.substr(std::string("文件").size(), 2) + ",";
        return text;
    };
    struct Case {
        const char* what;
        FileRecordQuery query;
        // All records that pass the filters, however many the page holds: the page from offset 28
        // has two records but still a total of 30.
        std::int64_t total;
        std::string page;
    };
    // The search text in lower case finds names ending in .MP4. Records 02 and 12 match through
    // their path; 22 has no path, so its file name is searched. Failed renames are the odd
    // multiples of three: 3, 9, 15, 21 and 27. Times are 100 plus the number and both ends count,
    // so 110 to 112 gives records 10 to 12.
    const Case cases[] = {
        {"first page", {.execution_id = "e1", .limit = 3}, 30, "00,01,02,"},
        {"a later page", {.execution_id = "e1", .offset = 28, .limit = 5}, 30, "28,29,"},
        {"path in any ASCII case, or the file name without one", {.execution_id = "e1", .path_text = "2.mp4", .limit = 5}, 3,
         "02,12,22,"},
        {"path text of a folder", {.execution_id = "e1", .path_text = "/剧集/", .limit = 1}, 20, "00,"},
        {"statuses", {.execution_id = "e1", .statuses = {"failed"}, .limit = 2}, 10, "00,03,"},
        {"operations and statuses", {.execution_id = "e1", .statuses = {"failed"}, .operation_types = {"rename"}, .limit = 9},
         5, "03,09,15,21,27,"},
        {"folders only", {.execution_id = "e1", .directories = true, .limit = 9}, 1, "29,"},
        {"time range", {.execution_id = "e1", .start_time = 110, .end_time = 112, .limit = 9}, 3, "10,11,12,"},
        {"newest first", {.execution_id = "e1", .newest_first = true, .limit = 2}, 30, "29,28,"},
        {"a quote is text", {.execution_id = "e1", .path_text = "' OR 1=1 --", .limit = 9}, 0, ""},
    };
    for (const auto& c : cases) {
        auto page = store->list_file_records_page(c.query);
        ASSERT_TRUE(page) << c.what << ": " << page.error();
        EXPECT_EQ(page->total, c.total) << c.what;
        EXPECT_EQ(names(*page), c.page) << c.what;
    }
}

TEST_F(SyncDb, DashboardBucketsInLocalTime) {
    // Buckets are cut at local midnight, so the expected dates hold only while this zone is set.
    vextral::testing::TimeZone zone("Asia/Shanghai");
    auto id = create();
    ASSERT_TRUE(store->increment_task_stats(id, 7));
    // No run lies in this range, yet the totals are filled: they come from the tasks and do not
    // depend on the range.
    auto empty = store->get_dashboard_stats(0, 10, "day").value();
    EXPECT_EQ(app::to_compact_json(dashboard_stats_json(empty)),
              R"({"total_tasks":1,"active_tasks":0,"total_files_synced":7,"total_runs":1,"recent_logs":[],)"
              R"("daily_stats":[],"status_counts":{}})");

    // 2024-05-15 23:59 and 2024-05-16 00:01 in Shanghai: one UTC day, two local ones.
    const std::int64_t before_midnight = 1'715'788'740, after_midnight = 1'715'788'860;
    auto late = run(id, "late", before_midnight);
    late.duration_ms = 1000;
    late.files_new = 2;
    ASSERT_TRUE(store->update_execution_log(late));
    run(id, "early", after_midnight, "running");
    for (int i = 0; i < 23; ++i) {
        auto more = run(id, "more" + std::to_string(i), after_midnight + 60 + i, "failed");
        // Even numbers take 2 ms and odd ones 1 ms: 12 times 2 and 11 times 1 make 35 ms over 23
        // runs.
        more.duration_ms = i % 2 ? 1 : 2;
        ASSERT_TRUE(store->update_execution_log(more));
    }
    auto stats = store->get_dashboard_stats(before_midnight, after_midnight + 100, "day").value();
    // Of the 25 runs in the range only the newest 20 are listed, while the buckets and status
    // counts cover them all.
    EXPECT_EQ(stats.recent_logs.size(), 20u);
    EXPECT_EQ(stats.recent_logs.front().id, "more22");
    ASSERT_EQ(stats.daily_stats.size(), 2u);
    EXPECT_EQ(stats.daily_stats[0].date, "2024-05-15");
    EXPECT_EQ(stats.daily_stats[0].exec_count, 1);
    EXPECT_EQ(stats.daily_stats[0].total_new, 2);
    EXPECT_EQ(stats.daily_stats[1].date, "2024-05-16");
    EXPECT_EQ(stats.daily_stats[1].exec_count, 24);
    EXPECT_EQ(stats.status_counts, (std::map<std::string, std::int64_t>{{"failed", 23}, {"running", 1}, {"success", 1}}));
    auto buckets = app::to_compact_json(common::to_json_value(stats.daily_stats));
    EXPECT_NE(buckets.find(R"("avg_duration_ms":1000.0})"), std::string::npos) << buckets;
    // 35 / 23. The run still going has no duration and stays out of the average although it is in
    // the count of 24; dividing by 24 would give about 1.458.
    EXPECT_NE(buckets.find(R"("avg_duration_ms":1.5217391304347827})"), std::string::npos) << buckets;

    // Starts after the first run and ends before the second. A bucket without runs is left out,
    // not returned with zeros.
    EXPECT_EQ(store->get_dashboard_stats(before_midnight + 1, after_midnight - 1, "day").value().daily_stats.size(), 0u);
    auto only_running = store->get_dashboard_stats(after_midnight, after_midnight, "day").value();
    ASSERT_EQ(only_running.daily_stats.size(), 1u);
    // Without a single duration there is no average, rather than an average of 0.
    EXPECT_FALSE(only_running.daily_stats[0].avg_duration_ms);
    auto hours = store->get_dashboard_stats(before_midnight, after_midnight + 100, "hour").value();
    EXPECT_EQ(hours.daily_stats[0].date, "2024-05-15 23:00");
    EXPECT_EQ(hours.daily_stats[1].date, "2024-05-16 00:00");
    // The unit is compared exactly, and one that is not recognised falls back to days.
    EXPECT_EQ(store->get_dashboard_stats(before_midnight, after_midnight, "HOUR").value().daily_stats[0].date,
              "2024-05-15");
}

class ShareKeyCache : public SyncDb {
protected:
    std::expected<std::string, std::string> obtain(const ShareKeyCaller& caller = kRunCaller) {
        // Looks the key up in the store and calls `fetch` when there is no stored key that will
        // do. Account, share and code are the same in every call, so the tests change only the
        // stored row and the fetch.
        return obtain_share_key(*store, 11, "1abc", "pw", fetch, caller);
    }
    int fetches = 0;
    // Numbers its keys, so a returned key tells which fetch it came from. It is a member so that a
    // test can put a failing one in its place.
    FetchShareKey fetch = [this]() -> std::expected<std::string, std::string> {
        ++fetches;
        return "fresh-" + std::to_string(fetches);
    };
};

TEST_F(ShareKeyCache, ReusesAKeyWithMoreThanThreeDaysLeft) {
    struct Case {
        std::int64_t remaining;
        bool reused;
        std::string line;
    };
    // 259200 s is exactly three days and no longer enough; one second more is. The days in the log
    // are whole days cut towards zero, so -1 s reads as 0 days and -86401 s as -1 day.
    const Case cases[] = {
        {259'201, true, "[sekey缓存命中] uk=11, surl=1abc, 剩余3天"},
        {259'200, false, "[sekey即将过期] uk=11, surl=1abc, 剩余3天，刷新中..."},
        {-1, false, "[sekey即将过期] uk=11, surl=1abc, 剩余0天，刷新中..."},
        {-86'401, false, "[sekey即将过期] uk=11, surl=1abc, 剩余-1天，刷新中..."},
    };
    for (const auto& caller : {kRunCaller, kFormCaller}) {
        for (const auto& c : cases) {
            // Overwrites the same row, so each case starts from a stored key even after the case
            // before it has saved a fresh one.
            ASSERT_TRUE(store->save_share_sekey(11, "1abc", "pw", "stored", kStart + c.remaining));
            fetches = 0;
            vextral::testing::LogCapture logs;
            auto key = obtain(caller);
            EXPECT_EQ(key.value(), c.reused ? "stored" : "fresh-1") << c.remaining;
            auto lines = logs.messages();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), c.line + std::string(caller.log_suffix));
            if (!c.reused) {
                EXPECT_EQ(lines.back(), "[sekey已获取] uk=11, surl=1abc, 已缓存，过期时间=30天后" + std::string(caller.log_suffix));
                // A fetched key is kept for 30 days from now: 30 * 86400 = 2592000 s.
                EXPECT_EQ(store->get_share_sekey(11, "1abc", "pw").value()->expires_at, kStart + 2'592'000);
            }
        }
    }
    // Two codes, or two accounts, are two rows; a save keeps its row's id.
    ASSERT_TRUE(store->save_share_sekey(11, "1abc", "other", "k2", 1));
    ASSERT_TRUE(store->save_share_sekey(12, "1abc", "pw", "k3", 1));
    auto id_before = raw.query_int64("SELECT id FROM baidu_share_sekeys WHERE account_uk = 11 AND pwd = 'pw'").value();
    // Saving again must update the row in place. Deleting and inserting it would give it a new id,
    // which the next check would notice.
    ASSERT_TRUE(store->save_share_sekey(11, "1abc", "pw", "k4", 2));
    EXPECT_EQ(raw.query_int64("SELECT id FROM baidu_share_sekeys WHERE account_uk = 11 AND pwd = 'pw'").value(), id_before);
    EXPECT_EQ(raw.query_int64("SELECT COUNT(*) FROM baidu_share_sekeys").value(), 3);
}

TEST_F(ShareKeyCache, FailuresOfTheCacheNeverStopTheUser) {
    sql("CREATE TRIGGER no_save BEFORE INSERT ON baidu_share_sekeys BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    vextral::testing::LogCapture logs;
    // The key was fetched but could not be stored. The caller still gets it, and the failed save
    // is only logged.
    EXPECT_EQ(obtain().value(), "fresh-1");
    EXPECT_EQ(logs.messages().back(), "保存 sekey 缓存失败: disk full");

    sql("ALTER TABLE baidu_share_sekeys RENAME TO gone");
    // With the table gone, reading fails as well as saving, and a fresh key still comes back.
    EXPECT_EQ(obtain().value(), "fresh-2");
    fetch = [] { return std::expected<std::string, std::string>(std::unexpected(std::string("验证失败"))); };
    sql("ALTER TABLE gone RENAME TO baidu_share_sekeys");
    // Has to go before the save below, which it would abort.
    sql("DROP TRIGGER no_save");
    // With one day left the key is below the three-day mark, so it is refreshed.
    ASSERT_TRUE(store->save_share_sekey(11, "1abc", "pw", "old", kStart + 86'400));
    // A failed fetch is what the caller gets, even though the stored key has a day left. The
    // stored row stays as it was.
    EXPECT_EQ(obtain().error(), "验证失败");
    EXPECT_EQ(store->get_share_sekey(11, "1abc", "pw").value()->sekey, "old");
}

}  // namespace
