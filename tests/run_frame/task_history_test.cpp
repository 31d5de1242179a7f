/*
 * Exercises the task history store against a real database in a temporary folder, with a fake
 * clock so that times and durations are exact. A task row is opened by insert_running and closed
 * by finish or close_abandoned, while log lines are kept apart by stream and task id. The tests
 * pin how rows are replaced, how both lists are ordered, and what limits and skips mean.
 */
#include <gtest/gtest.h>

#include "run_frame/task_history.h"
#include "db/init_db.h"
#include "support/temp_dir.h"

using namespace vextral;
using run_frame::RunStatus;
using run_frame::TaskHistoryDb;

namespace {

// Each test gets its own folder and database, so row ids start from 1 and the JSON text in
// RowLifecycle can name the id it expects.
class TaskHistoryTest : public ::testing::Test {
protected:
    TaskHistoryTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        store_ = TaskHistoryDb::create(dir_.path(), clock_).value();
    }
    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000);
    std::shared_ptr<TaskHistoryDb> store_;
};

TEST_F(TaskHistoryTest, RowLifecycle) {
    ASSERT_TRUE(store_->insert_running("t1", "batch", "copy", "{}"));
    auto first_id = store_->get_history("t1").value()->id;
    ASSERT_TRUE(store_->finish("t1", RunStatus::Failed, "r", "e"));
    ASSERT_TRUE(store_->insert_running("t1", "batch", "copy", R"({"a":1})"));
    auto row = *store_->get_history("t1").value();
    // Starting a task id again gives the row a new, larger id and empties the fields of the
    // earlier end, so nothing of the failed attempt shows in the new one.
    EXPECT_GT(row.id, first_id);
    EXPECT_EQ(row.status, "running");
    EXPECT_FALSE(row.error_message || row.result_json || row.finished_at || row.duration_ms);
    EXPECT_EQ(run_frame::task_history_json(row).dump(),
              R"({"id":2,"task_id":"t1","task_type":"batch","operation_type":"copy","status":"running","config_json":"{\"a\":1}","result_json":null,"error_message":null,"created_at":1700000000,"finished_at":null,"duration_ms":null})");

    // Times are kept in whole seconds, so 2,700 ms later reads as 1,700,000,002 and the duration
    // is 2 s times 1000, which is 2000 and not 2700.
    clock_->advance(std::chrono::milliseconds(2'700));
    ASSERT_TRUE(store_->finish("t1", RunStatus::Success, std::nullopt, std::nullopt));
    row = *store_->get_history("t1").value();
    EXPECT_EQ(row.finished_at, 1'700'000'002);
    EXPECT_EQ(row.duration_ms, 2000);
    // The two calls treat an unknown task differently: finish returns an error, while get_history
    // succeeds with an empty optional. Looking up the latest id of an operation without rows also
    // succeeds and is empty.
    EXPECT_FALSE(store_->finish("missing", RunStatus::Success, std::nullopt, std::nullopt));
    EXPECT_FALSE(store_->get_history("missing").value());
    EXPECT_FALSE(store_->latest_task_id("batch", "rename").value());
}

TEST_F(TaskHistoryTest, FinishWithoutTextsWritesNullOverEarlierOnes) {
    ASSERT_TRUE(store_->insert_running("t1", "batch", "copy", "{}"));
    ASSERT_TRUE(store_->finish("t1", RunStatus::Failed, "r", "e"));
    ASSERT_TRUE(store_->finish("t1", RunStatus::Success, std::nullopt, std::nullopt));
    auto row = *store_->get_history("t1").value();
    EXPECT_EQ(row.status, "success");
    EXPECT_FALSE(row.result_json);
    EXPECT_FALSE(row.error_message);
    // A failed finish writes nothing at all.
    EXPECT_FALSE(store_->finish("other", RunStatus::Failed, "r", "e"));
    // A limit of -1 means no limit, so the size of 1 proves that the failed finish did not create
    // a row for "other".
    EXPECT_EQ(store_->list_history("batch", std::nullopt, -1).value().size(), 1u);
}

TEST_F(TaskHistoryTest, ListsAndLimits) {
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(store_->insert_running(id, "batch", "copy", "{}"));
    ASSERT_TRUE(store_->insert_running("m", "batch", "move", "{}"));
    auto ids = [](const auto& rows) {
        std::string text;
        for (const auto& row : rows) text += row.task_id;
        return text;
    };
    // Same second: the later insert counts as newer.
    EXPECT_EQ(ids(store_->list_history("batch", std::nullopt, std::nullopt).value()), "mcba");
    // Filter first, then limit: the copies are c, b, a from the newest, and two of them are taken.
    // The newer move row does not use up a place.
    EXPECT_EQ(ids(store_->list_history("batch", "copy", 2).value()), "cb");
    // Zero is a real limit that gives no rows; it does not mean unlimited.
    EXPECT_EQ(ids(store_->list_history("batch", std::nullopt, 0).value()), "");
    EXPECT_EQ(ids(store_->list_history("batch", std::nullopt, -1).value()), "mcba");
    EXPECT_EQ(store_->latest_task_id("batch", "copy").value(), "c");

    for (int i = 0; i < 5; ++i) ASSERT_TRUE(store_->insert_log("batch", "a", 1'700'000'000, "info", std::to_string(i), std::nullopt));
    ASSERT_TRUE(store_->insert_log("sync", "a", 1'700'000'000, "info", "sync", std::nullopt));
    // Inserted last but stamped one second earlier, so it must come out first: lines sort by their
    // time, and lines of the same second keep the order of insertion.
    ASSERT_TRUE(store_->insert_log("batch", "a", 1'699'999'999, "warning", "older", "/p"));
    auto messages = [](const auto& lines) {
        std::string text;
        for (const auto& line : lines) text += line.message + ",";
        return text;
    };
    EXPECT_EQ(messages(store_->get_logs("batch", "a", std::nullopt).value()), "older,0,1,2,3,4,");
    // The limit of get_logs cuts from the oldest end, giving the first two lines and not the last
    // two.
    EXPECT_EQ(messages(store_->get_logs("batch", "a", 2).value()), "older,0,");
    EXPECT_EQ(messages(store_->get_logs("batch", "a", 0).value()), "");
    EXPECT_EQ(messages(store_->get_logs("batch", "a", -1).value()).size(), std::string("older,0,1,2,3,4,").size());
    EXPECT_EQ(messages(store_->get_logs("sync", "a", std::nullopt).value()), "sync,");
    ASSERT_TRUE(store_->clear_logs("batch", "a"));
    // Clearing a task without lines succeeds, so a caller need not check for them first.
    ASSERT_TRUE(store_->clear_logs("batch", "nothing"));
    EXPECT_EQ(messages(store_->get_logs("batch", "a", std::nullopt).value()), "");
    EXPECT_EQ(messages(store_->get_logs("sync", "a", std::nullopt).value()), "sync,");
}

// A long run's log is read from its end a page at a time, and a tab's history
// pages through its own operation however many rows other operations have.
TEST_F(TaskHistoryTest, LogsPageBackFromTheEndAndHistoryPagesByOperation) {
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(store_->insert_log("batch", "a", 1'700'000'000 + i / 3, "info", std::to_string(i), std::nullopt));
    }
    auto messages = [](const auto& lines) {
        std::string text;
        for (const auto& line : lines) text += line.message;
        return text;
    };
    struct Case {
        std::int32_t limit;
        std::int64_t skip;
        std::string expected;
    };
    for (const auto& c : {Case{3, 0, "456"}, Case{3, 3, "123"}, Case{3, 6, "0"}, Case{3, 9, ""}, Case{-1, 2, "01234"}}) {
        EXPECT_EQ(messages(store_->get_latest_logs("batch", "a", c.limit, c.skip).value()), c.expected)
            << "limit " << c.limit << " skip " << c.skip;
    }

    for (int i = 0; i < 4; ++i) ASSERT_TRUE(store_->insert_running("r" + std::to_string(i), "batch", "rename", "{}"));
    // These six rows are newer than the four renames, so a page cut before filtering by operation
    // would hold no rename at all.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(store_->insert_running("c" + std::to_string(i), "batch", "copy", "{}"));
    auto ids = [](const auto& rows) {
        std::string text;
        for (const auto& row : rows) text += row.task_id + ",";
        return text;
    };
    EXPECT_EQ(ids(store_->list_history("batch", "rename", 2).value()), "r3,r2,");
    EXPECT_EQ(ids(store_->list_history("batch", "rename", 2, 2).value()), "r1,r0,");
    EXPECT_EQ(ids(store_->list_history("batch", "rename", 2, 4).value()), "");
    // Without an operation the order is c5 down to c0, then r3 down to r0; skipping four leaves
    // c1, c0, r3 for a page of three.
    EXPECT_EQ(ids(store_->list_history("batch", std::nullopt, 3, 4).value()), "c1,c0,r3,");
}

TEST_F(TaskHistoryTest, AbandonedRunningRowsAreClosed) {
    ASSERT_TRUE(store_->insert_running("old", "batch", "move", "{}"));
    ASSERT_TRUE(store_->insert_running("done", "batch", "move", "{}"));
    ASSERT_TRUE(store_->finish("done", RunStatus::Success, std::nullopt, std::nullopt));
    clock_->advance(std::chrono::seconds(5));
    // The returned count covers the rows still marked running; "done" keeps its success. The
    // closed row takes the current clock time as its end, hence the duration of 5000 ms.
    EXPECT_EQ(store_->close_abandoned("程序退出时任务仍在运行").value(), 1);
    auto row = *store_->get_history("old").value();
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.error_message, "程序退出时任务仍在运行");
    EXPECT_EQ(row.duration_ms, 5000);
    EXPECT_EQ(store_->get_history("done").value()->status, "success");
}

}  // namespace
