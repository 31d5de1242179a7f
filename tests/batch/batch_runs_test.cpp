// Whole copy, move and rename runs on the fake drive: the lines they leave in
// their order, their chunks and targets, the conflict policy, and how a stop or
// a failed chunk ends them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "batch/batch_executor_fixture.h"

using namespace vextral;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;
using vextral::testing::BatchExecutorTest;
using vextral::testing::filelist_of;
using vextral::testing::kUk;
using vextral::batch::BatchOptions;
using vextral::batch::RunResult;

// Event helpers for whole-run tests. The fixture supplies the drive, history, clock and runners;
// these two turn its event subscription into a list a test can search by position and count by
// name.
class BatchRunTest : public BatchExecutorTest {
protected:
    // Every event sent so far, in order.
    std::vector<platform::Event> all_events() {
        // Reading consumes: next() with a zero timeout hands over what is already queued and then
        // comes back empty. A second call therefore returns just the events sent since the first,
        // which is why tests throw away one call's result before the run they measure.
        std::vector<platform::Event> events;
        while (auto event = subscription_->next(std::chrono::milliseconds(0))) events.push_back(*event);
        return events;
    }

    // Names must match in full, so one task's "batch-progress-t1" is not mixed up with
    // "task-progress-t1".
    static std::size_t count_named(const std::vector<platform::Event>& events, const std::string& name) {
        return std::count_if(events.begin(), events.end(), [&](const platform::Event& e) { return e.name == name; });
    }
};

// Both sources fit in one chunk. /A already holds a.txt, so one run shows a skipped and a copied
// item side by side, and the closing 2/2 shows that a skipped item counts as processed.
TEST_F(BatchRunTest, CopyLinesOfOneRun) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/src/b.txt");
    drive_.add_file(kUk, "/A/a.txt");
    ASSERT_TRUE(copy({"/src/a.txt", "/src/b.txt"}, {"/A"}, "skip"));
    EXPECT_THAT(levelled_lines(), ElementsAreArray(Lines{
                                      "info 开始批量复制，源文件数: 2, 目标目录数: 1",
                                      "info 正在收集源文件...",
                                      "info 正在收集: /src/a.txt",
                                      "info 收集完成: /src/a.txt (当前共 1 项)",
                                      "info 正在收集: /src/b.txt",
                                      "info 收集完成: /src/b.txt (当前共 2 项)",
                                      "info 收集完成，共 2 个文件/目录",
                                      "info 正在处理 1/1 批次 → 目标目录 1/1: /A",
                                      "info 跳过已存在: a.txt",
                                      "success /src/b.txt → /A",
                                      "info 批次 1/1 → /A 处理完成",
                                      "info 进度: 2/2",
                                      "success 批量复制完成",
                                  }));
    // The indexes follow the printed order above: 2 is the collecting line of a.txt, 8 its skip
    // line, 7 the chunk line. The skip line prints the bare name but is stored with the full
    // source path, while a chunk line belongs to no file and stores none.
    auto stored = history_->get_logs("batch", "t1", -1).value();
    EXPECT_EQ(stored[2].file_path, "/src/a.txt");
    EXPECT_EQ(stored[8].file_path, "/src/a.txt");
    EXPECT_FALSE(stored[7].file_path);
}

TEST_F(BatchRunTest, MovePassesOverAFullySkippedChunkSilently) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/src/b.txt");
    drive_.add_file(kUk, "/dst/a.txt");
    // One item per chunk puts the existing a.txt alone in chunk 1, so that chunk has nothing left
    // to send, and b.txt alone in chunk 2.
    set_batch_size(1);
    (void)all_events();
    ASSERT_TRUE(move({"/src/a.txt", "/src/b.txt"}, "/dst", "skip"));
    auto lines = levelled_lines();
    // The seven lines passed over are the start and collection lines, as in the copy run above.
    // Chunk 1 then gives its opening and skip lines but neither a "处理完成" line nor a progress line;
    // the count jumps straight to 2/2 after chunk 2.
    EXPECT_THAT(Lines(lines.begin() + 7, lines.end()), ElementsAreArray(Lines{
                                                           "info 正在处理 1/2 批次，本批 1 个文件",
                                                           "info 跳过已存在: a.txt",
                                                           "info 正在处理 2/2 批次，本批 1 个文件",
                                                           "success /src/b.txt → /dst",
                                                           "info 批次 2/2 处理完成",
                                                           "info 进度: 2/2",
                                                           "success 批量移动完成",
                                                       }));
    // The totals, one report for the moved item, one for its chunk, one at the close; none for chunk 1.
    auto events = all_events();
    EXPECT_EQ(count_named(events, "batch-progress-t1"), 4u);
    // The general task event is sent as often as the batch one, so a report added to one channel
    // alone fails here.
    EXPECT_EQ(count_named(events, "task-progress-t1"), 4u);
}

// The totals go out as soon as the sources are counted, so the interface shows
// "0 / total" while the first request is on its way.
TEST_F(BatchRunTest, EveryRunReportsItsTotalsBeforeItsFirstRequest) {
    // One file and one folder, each going to two targets, make the copy totals: 2 × 2 = 4 items,
    // split into 2 files and 2 folders. Totals count item and target pairs, not sources.
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_folder(kUk, "/src/sub");
    drive_.add_folder(kUk, "/A");
    drive_.add_folder(kUk, "/B");
    using Run = std::function<bool()>;
    struct Case {
        std::string name;
        // Wrapped in a lambda so that copy and move, which take different arguments, share one
        // loop; each result is reduced to whether the run succeeded.
        Run run;
        std::string first_progress;
        std::string first_chunk_line;
    } cases[] = {
        {"copy", [&] { return bool(copy({"/src/a.txt", "/src/sub"}, {"/A", "/B"}, "newcopy")); },
         R"("total":4,"total_files":2,"total_dirs":2,"processed":0,"success":0,"errors":0,"skipped":0,"unconfirmed":0,"current_batch":1,"total_batches":1)",
         "正在处理 1/1 批次"},
        {"move", [&] { return bool(move({"/src/a.txt"}, "/A", "newcopy")); },
         R"("total":1,"total_files":1,"total_dirs":0,"processed":0,"success":0,"errors":0,"skipped":0,"unconfirmed":0,"current_batch":1,"total_batches":1)",
         "正在处理 1/1 批次"},
    };
    // The order of the cases matters: the move takes /src/a.txt away, so it has to follow the copy
    // that still needs it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)all_events();
        ASSERT_TRUE(c.run());
        auto events = all_events();
        auto progress = std::find_if(events.begin(), events.end(),
                                     [](const platform::Event& e) { return e.name == "batch-progress-t1"; });
        // The chunk line is logged ahead of its request, so it stands in for the request in the
        // event stream. It is found by text inside the payload, leaving the other payload fields
        // open.
        auto chunk = std::find_if(events.begin(), events.end(), [&](const platform::Event& e) {
            return e.name == "task-log-t1" && e.payload_json.find(c.first_chunk_line) != std::string::npos;
        });
        // Both iterators must point at real events before they are compared and dereferenced; an
        // end iterator would let the order check pass without a chunk line.
        ASSERT_NE(progress, events.end());
        ASSERT_NE(chunk, events.end());
        // Positions in the list are the order of sending, so a smaller iterator means an earlier
        // event.
        EXPECT_LT(progress, chunk);
        EXPECT_THAT(progress->payload_json, HasSubstr(c.first_progress));
    }
}

// Five sources at two per chunk give chunks of 2, 2 and 1. Each chunk visits /A and then /B before
// the next chunk starts, which makes six requests.
TEST_F(BatchRunTest, CopyChunksGoToEveryTargetInTurn) {
    for (int i = 0; i < 5; ++i) drive_.add_file(kUk, fmt::format("/src/f{}.txt", i));
    drive_.add_folder(kUk, "/src/sub");
    drive_.add_folder(kUk, "/A");
    drive_.add_folder(kUk, "/B");
    set_batch_size(2);
    (void)all_events();
    // The folder takes the place of f3.txt, which stays on the drive unselected, so the totals
    // must come from the sources given and not from what /src holds.
    ASSERT_TRUE(copy({"/src/f0.txt", "/src/f1.txt", "/src/f2.txt", "/src/sub", "/src/f4.txt"}, {"/A", "/B"}, "newcopy"));
    Lines chunk_lines, dests;
    for (const auto& line : lines()) {
        if (line.starts_with("正在处理")) chunk_lines.push_back(line);
    }
    EXPECT_THAT(chunk_lines, ElementsAreArray(Lines{
                                 "正在处理 1/3 批次 → 目标目录 1/2: /A",
                                 "正在处理 1/3 批次 → 目标目录 2/2: /B",
                                 "正在处理 2/3 批次 → 目标目录 1/2: /A",
                                 "正在处理 2/3 批次 → 目标目录 2/2: /B",
                                 "正在处理 3/3 批次 → 目标目录 1/2: /A",
                                 "正在处理 3/3 批次 → 目标目录 2/2: /B",
                             }));
    for (const auto& request : drive_.requests_to("/api/filemanager")) {
        auto items = filelist_of(request);
        // Folds each request into destination and item count, such as "/Ax2". The destination is
        // read from the first item alone.
        dests.push_back(fmt::format("{}x{}", items[0]["dest"].get<std::string>(), items.size()));
    }
    EXPECT_THAT(dests, ElementsAreArray(Lines{"/Ax2", "/Bx2", "/Ax2", "/Bx2", "/Ax1", "/Bx1"}));
    auto events = all_events();
    std::string last_progress;
    for (const auto& event : events) {
        // Overwritten on each match, so the last report of the run is what remains.
        if (event.name == "batch-progress-t1") last_progress = event.payload_json;
    }
    // Four files and one folder times two targets: 8 + 2 = 10. The batch fields count chunks,
    // ending at 3 of 3, although six requests were sent.
    EXPECT_EQ(last_progress, R"({"task_id":"t1","total":10,"total_files":8,"total_dirs":2,"processed":10,"success":10,)"
                             R"("errors":0,"skipped":0,"unconfirmed":0,"current_batch":3,"total_batches":3,"started_at":1700000000})");
    EXPECT_THAT(lines(), ::testing::Contains("进度: 10/10"));
}

TEST_F(BatchRunTest, AFullDriveEndsTheRunAfterItsChunk) {
    for (int i = 0; i < 3; ++i) drive_.add_file(kUk, fmt::format("/src/f{}.txt", i));
    drive_.add_folder(kUk, "/A");
    set_batch_size(1);
    // Scripted for one answer only, so a second request would have succeeded. The single
    // submission counted below therefore shows that the run stopped by itself and did not merely
    // fail again.
    drive_.script({.path = "/api/filemanager", .times = 1, .errno_value = -10});
    auto result = copy({"/src/f0.txt", "/src/f1.txt", "/src/f2.txt"}, {"/A"}, "newcopy");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "网盘空间不足，任务已终止");
    EXPECT_EQ(submissions(), 1u);
    // Three levels report in turn: the API call, the chunk it belonged to, then the run. The chunk
    // line carries the same text as the returned error.
    EXPECT_THAT(tail(3), ElementsAreArray(Lines{"error API调用失败: 复制文件: 网盘空间不足",
                                                "error 批次处理失败: 网盘空间不足，任务已终止", "error 任务已终止"}));
}

// "A.TXT" holds the name "a.txt" as the drive tells names apart.
TEST_F(BatchRunTest, CopySkipsATargetThatHoldsEveryNameAndFoldsAsciiCase) {
    // /A holds both names and needs no request at all; /B holds one of them in capitals, so just
    // b.txt is left to send there.
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/src/b.txt");
    drive_.add_file(kUk, "/A/a.txt");
    drive_.add_file(kUk, "/A/b.txt");
    drive_.add_file(kUk, "/B/A.TXT");
    (void)all_events();
    ASSERT_TRUE(copy({"/src/a.txt", "/src/b.txt"}, {"/A", "/B"}, "skip"));
    ASSERT_EQ(submissions(), 1u);
    EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0])[0]["dest"], "/B");
    EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0]).size(), 1u);
    EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0])[0]["newname"], "b.txt");
    // The this-> is needed: inside its own initializer the plain name would already mean the local
    // variable.
    auto lines = this->lines();
    // Once for each target, since a.txt is taken in both. With b.txt skipped in /A and copied to
    // /B, that makes the four processed pairs of 4/4.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "跳过已存在: a.txt"), 2);
    EXPECT_THAT(lines, ::testing::Contains("进度: 4/4"));
    // The skipped target still reports its progress, right after its line.
    auto events = all_events();
    auto line = std::find_if(events.begin(), events.end(), [](const platform::Event& e) {
        return e.name == "task-log-t1" && e.payload_json.find("目标目录 /A 中所有文件已存在，跳过") != std::string::npos;
    });
    ASSERT_NE(line, events.end());
    // Guards the look at the next event, which would be past the end if the skip line were the
    // last thing sent.
    ASSERT_LT(line + 1, events.end());
    EXPECT_EQ((line + 1)->name, "batch-progress-t1");
    // Both pairs of /A are already counted as skipped at this point, before /B is handled.
    EXPECT_THAT((line + 1)->payload_json, HasSubstr(R"("skipped":2)"));
}

// The action is matched exactly: "Skip" with a capital and the empty string behave like neither
// known action, so the target is not listed and no ondup is sent. "skip" lists and drops names
// itself, also without an ondup; "overwrite" does both.
TEST_F(BatchRunTest, ConflictActionDecidesListingAndOndup) {
    struct Case {
        std::string action;
        bool listed;
        // Empty means the key must be absent from the request, not present with an empty value.
        std::optional<std::string> ondup;
    } cases[] = {
        {"skip", true, std::nullopt},          {"overwrite", true, "overwrite"}, {"newcopy", false, "newcopy"},
        {"Skip", false, std::nullopt},         {"", false, std::nullopt},
    };
    drive_.add_file(kUk, "/src/a.txt");
    int run = 0;
    for (const auto& c : cases) {
        for (bool is_move : {false, true}) {
            SCOPED_TRACE(c.action + (is_move ? " move" : " copy"));
            // A new empty folder for each of the ten runs, /t0 to /t9, so a file left by one run
            // cannot cause a conflict in the next.
            auto target = fmt::format("/t{}", run++);
            drive_.add_folder(kUk, target);
            drive_.clear_requests();
            auto result = is_move ? move({"/src/a.txt"}, target, c.action) : copy({"/src/a.txt"}, {target}, c.action);
            EXPECT_TRUE(result) << result.error().text();
            // The query holds the path URL-encoded, so the slash is cut off and put back as %2F:
            // "/t0" is looked up as "%2Ft0".
            EXPECT_EQ(listings_of("%2F" + target.substr(1)), c.listed ? 1u : 0u);
            // ordered_json keeps insertion order, so comparing the dumped text also pins the order
            // of the keys: path, dest, newname, then ondup.
            nlohmann::ordered_json item = {{"path", "/src/a.txt"}, {"dest", target}, {"newname", "a.txt"}};
            if (c.ondup) item["ondup"] = *c.ondup;
            ASSERT_EQ(submissions(), 1u);
            EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0]).dump(), nlohmann::ordered_json::array({item}).dump());
            if (is_move) drive_.add_file(kUk, "/src/a.txt");  // back for the next run
        }
    }
}

// Both runs end as successes. Without sources the run stops after collecting and reports no
// progress; without targets it passes through the normal ending with 0/0, giving an opening and a
// closing report.
TEST_F(BatchRunTest, RunsWithNothingToSend) {
    drive_.add_file(kUk, "/src/a.txt");
    struct Case {
        std::string name;
        std::vector<std::string> sources, targets;
        Lines tail;
        std::size_t progress_events;
    } cases[] = {
        {"no sources", {}, {"/A"}, {"info 收集完成，共 0 个文件/目录", "warning 没有需要处理的文件", "success 批量复制完成（无文件）"}, 0},
        {"no targets", {"/src/a.txt"}, {}, {"info 收集完成，共 1 个文件/目录", "info 进度: 0/0", "success 批量复制完成"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_.clear_requests();
        (void)all_events();
        ASSERT_TRUE(copy(c.sources, c.targets, "skip"));
        EXPECT_THAT(tail(c.tail.size()), ElementsAreArray(c.tail));
        EXPECT_EQ(submissions(), 0u);
        EXPECT_EQ(count_named(all_events(), "batch-progress-t1"), c.progress_events);
    }
}

TEST_F(BatchRunTest, ASkipListingThatFailsSkipsNothingAndSaysNothing) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/dst/a.txt");
    // The trailing & ties the script to the listing of exactly /dst, so collecting from /src still
    // works.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fdst&", .times = 1, .errno_value = -6});
    (void)copy({"/src/a.txt"}, {"/dst"}, "skip");
    // With no listing to go by, a.txt counts as not present and is sent although /dst holds it.
    // The run's own result is ignored, as the request is what matters here.
    ASSERT_EQ(submissions(), 1u);
    EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0])[0]["newname"], "a.txt");
    EXPECT_THAT(lines(), ::testing::Not(::testing::Contains(HasSubstr("跳过已存在"))));
    // The same -6 on a submission does raise this event, as the expired session case of the rename
    // test shows; on this optional listing it must stay quiet.
    EXPECT_TRUE(events_named("baidu-session-expired").empty());
}

// A stop must cut into a listing that is still waiting for its answer. The last lines show the
// source being collected but no "收集完成" for it, and nothing is submitted.
TEST_F(BatchRunTest, AStopDuringTheCollectionEndsTheRunAsAStop) {
    drive_.add_file(kUk, "/src/a.txt");
    for (bool renaming : {false, true}) {
        SCOPED_TRACE(renaming ? "rename" : "copy");
        // A new token for each round, since the previous one has been cancelled. The fixture gets
        // a copy, so the test relies on copies sharing their state when it cancels the local one.
        runtime::CancellationToken token;
        token_ = token;
        drive_.clear_requests();
        drive_.script({.path = "/api/list", .times = 1, .stall = true});
        // Written by the thread through a reference, and read after join(), which makes the write
        // visible here.
        RunResult<void> result;
        std::thread run([&] {
            result = renaming ? rename({"/src/a.txt"}, {{"prefix", "x_", std::nullopt}}, {false, std::nullopt, "all"})
                              : copy({"/src/a.txt"}, {"/dst"}, "newcopy");
        });
        while (drive_.requests_to("/api/list").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Reached once the stalled listing has been recorded, so the stop lands in the middle of
        // the collection and not before the run begins.
        token.cancel();
        run.join();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "任务已取消");
        EXPECT_THAT(tail(2), ElementsAreArray(Lines{"info 正在收集: /src/a.txt", "warning 任务已取消"}));
        EXPECT_EQ(submissions(), 0u);
    }
}

// Three answers of "still running" mean three waits and a fourth query that finds the task
// finished: 3 × 2000 = 6000 ms and 3 × 500 = 1500 ms.
TEST_F(BatchRunTest, ARunningDriveTaskIsQueriedEveryPollingInterval) {
    struct Case {
        std::uint64_t polling_interval_ms;
        std::chrono::milliseconds waited;
    } cases[] = {
        {2000, std::chrono::milliseconds(6000)},
        {500, std::chrono::milliseconds(1500)},
        // A zero interval would query the drive in a tight loop.
        {0, std::chrono::milliseconds(300)},
    };
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_folder(kUk, "/dst");
    drive_.set_task_running_queries(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.polling_interval_ms);
        // The settings are copied, changed and put back as a whole; the next run picks up the new
        // interval without a new executor.
        auto config = live_config_->current();
        config.batch_operations.polling_interval = c.polling_interval_ms;
        live_config_->replace(config);
        drive_.clear_requests();
        auto before = clock_->now();
        ASSERT_TRUE(copy({"/src/a.txt"}, {"/dst"}, "newcopy"));
        // Compared exactly on the fixture's clock, so any further wait on it would show. For the
        // zero interval, 300 ms over three waits means the pause is raised to 100 ms.
        EXPECT_EQ(clock_->now() - before, c.waited);
        EXPECT_EQ(drive_.requests_to("/share/taskquery").size(), 4u);
    }
}

// Separates failures of single items from failures of the run. A conflict list lets the run finish
// with its counts and an error; the same task_errno without a list ends it with "任务已终止", as do an
// expired session and used-up retries.
TEST_F(BatchRunTest, RenameChunkOutcomes) {
    // Fixed to f0.txt, so the case using it has to stay first: file names below are numbered by
    // position in the table.
    const std::string conflict_list = R"([{"error_code":-8,"from":"/d/f0.txt","to":"/d/x_f0.txt"}])";
    struct Case {
        std::string name;
        std::vector<fakes::ScriptedAnswer> script;
        std::string result;  // empty: success
        Lines tail;
        std::size_t session_events = 0;
    } cases[] = {
        // The run goes on past the conflict, and ends saying it failed there.
        {"conflicts",
         {{.path = "/share/taskquery",
           .body = R"({"errno":0,"status":"failed","task_errno":-30,"list":)" + conflict_list + "}"}},
         "有失败项: 成功 0，失败 1，跳过 0",
         {"info 本批 1 个文件需要重命名，正在调用API...", "error f0.txt → x_f0.txt: 已存在同名文件", "info 进度: 1/1",
          "error 批量重命名结束，有失败项: 成功 0，失败 1，跳过 0"}},
        {"-30 without conflict items",
         {{.path = "/share/taskquery", .body = R"({"errno":0,"status":"failed","task_errno":-30})"}},
         "任务失败: task_errno=-30",
         {"error 批次 1/1 重命名失败: 任务失败: task_errno=-30", "error 任务已终止"}},
        {"expired session",
         {{.path = "/api/filemanager", .errno_value = -6}},
         "账户会话已过期，请重新登录",
         {"error API调用失败: SESSION_EXPIRED: 账户会话已过期，请重新登录", "error 任务已终止",
          "error 账户会话已过期，请重新登录"},
         1},
        {"rate limited four times",
         {{.path = "/api/filemanager", .times = 4, .errno_value = -62}},
         "API调用失败: 重命名文件: 频率限制 (重试3次后放弃)",
         {"warning 重命名文件: 频率限制，30s 后重试 (3/3)", "error 重命名文件: 频率限制，已重试 3 次，放弃",
          "error API调用失败: 重命名文件: 频率限制 (重试3次后放弃)", "error 任务已终止"}},
        {"status query unreadable",
         {{.path = "/share/taskquery", .body = R"({"errno":0})"}},
         "查询任务状态失败: ",
         {"info 正在处理 1/1 批次，本批 1 个文件", "info 本批 1 个文件需要重命名，正在调用API..."}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers left over from the previous case would otherwise be given to this one.
        drive_.clear_scripts();
        auto path = fmt::format("/d/f{}.txt", run++);
        drive_.add_file(kUk, path);
        for (const auto& answer : c.script) drive_.script(answer);
        (void)all_events();
        auto result = rename({path}, {{"prefix", "x_", std::nullopt}}, {false, std::nullopt, "all"});
        if (c.result.empty()) {
            EXPECT_TRUE(result) << result.error().text();
        } else {
            ASSERT_FALSE(result);
            // A prefix is enough, because the unreadable status case fixes just the lead of its
            // message and leaves the detail after the colon open.
            EXPECT_THAT(result.error().text(), ::testing::StartsWith(c.result));
        }
        // Four failures use up the first attempt and three retries, hence "3/3" before giving up.
        // The unreadable status case ends on its two info lines, so its error reaches the caller
        // without a line of its own.
        EXPECT_THAT(tail(c.tail.size()), ElementsAreArray(c.tail));
        EXPECT_EQ(count_named(all_events(), "baidu-session-expired"), c.session_events);
    }
}

// A chunk where one name is taken: the others of the chunk are renamed and
// counted as such, the collision is named with its file and counted once.
TEST_F(BatchRunTest, RenameCollisionNamesTheFileAndCountsEachItemOnce) {
    // x_b.txt already exists, so the prefix rule collides for b.txt while a.txt can become x_a.txt
    // in the same chunk.
    for (const auto* path : {"/r/a.txt", "/r/b.txt", "/r/x_b.txt"}) drive_.add_file(kUk, path);
    auto result = rename({"/r/a.txt", "/r/b.txt"}, {{"prefix", "x_", std::nullopt}}, {false, std::nullopt, "all"});
    // One failed item makes the whole run an error, even though the other was renamed; the counts
    // in the text tell the two apart.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "有失败项: 成功 1，失败 1，跳过 0");
    auto lines = tail(4);
    // Looked up anywhere among the last four lines, so the order of the success and the collision
    // is left open.
    EXPECT_THAT(lines, ::testing::Contains("error b.txt → x_b.txt: 已存在同名文件"));
    EXPECT_THAT(lines, ::testing::Contains("success /r/a.txt → x_a.txt"));
    std::vector<std::string> left;
    for (const auto& entry : drive_.children(kUk, "/r")) left.push_back(entry.path);
    // Sorted so that the check does not depend on the order in which the drive lists its children.
    // The result shows b.txt kept in place and the existing x_b.txt not replaced.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"/r/b.txt", "/r/x_a.txt", "/r/x_b.txt"}));
}

// Without rules the new name equals the old one, so the item is skipped but still counted as 1/1.
// A path given twice is not merged: both entries go out in one request. The suffix lands before
// the extension, turning a.txt into a_2.txt.
TEST_F(BatchRunTest, RenameCollectionEdges) {
    drive_.add_file(kUk, "/d/a.txt");
    drive_.add_folder(kUk, "/d/sub");
    struct Case {
        std::string name;
        std::vector<std::string> sources;
        std::vector<batch::RenameRule> rules;
        BatchOptions options;
        Lines tail;
        std::vector<std::string> sent;  // one filelist per request
    } cases[] = {
        {"no rules", {"/d/a.txt"}, {}, {false, std::nullopt, "all"},
         {"info 正在处理 1/1 批次，本批 1 个文件", "info 名称未变化，已跳过: /d/a.txt", "info 进度: 1/1",
          "success 批量重命名完成"},
         {}},
        {"folder kept out by files_only", {"/d/sub"}, {{"prefix", "x_", std::nullopt}}, {false, std::nullopt, "files_only"},
         {"info 正在收集: /d/sub", "info 收集完成: /d/sub (当前共 0 项)", "info 收集完成，共 0 个文件/目录",
          "warning 没有需要处理的文件", "success 批量重命名完成（无文件）"},
         {}},
        {"same path twice", {"/d/a.txt", "/d/a.txt"}, {{"suffix", "_2", std::nullopt}}, {false, std::nullopt, "all"},
         {},
         {R"([{"path":"/d/a.txt","newname":"a_2.txt"},{"path":"/d/a.txt","newname":"a_2.txt"}])"}},
    };
    // The first two cases send nothing and leave a.txt under its name for the third, which may
    // rename it and so belongs last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_.clear_requests();
        (void)rename(c.sources, c.rules, c.options);
        // For the repeated path the expected tail is empty, which compares no lines; that case is
        // judged by its request alone.
        EXPECT_THAT(tail(c.tail.size()), ElementsAreArray(c.tail));
        std::vector<std::string> sent;
        for (const auto& request : drive_.requests_to("/api/filemanager")) sent.push_back(filelist_of(request).dump());
        EXPECT_THAT(sent, ElementsAreArray(c.sent));
    }
}

}  // namespace
