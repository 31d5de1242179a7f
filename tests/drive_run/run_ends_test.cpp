// How every batch run kind ends, one row per kind and end, run through the
// task frame on the fake drive: the text that ends it (the history row's
// error and the status event's), its status, its closing log line, and that
// an expiry is told exactly once. The ends: a stop, an expired session at a
// listing, a full drive at a write, a write refused for good, a write whose
// answers are all lost (every kind's check settles them: a success), and a
// listing that cannot be finished.

#include <gtest/gtest.h>

#include <chrono>

#include "batch/task_frame.h"
#include "batch/task_registry.h"
#include "drive_run/run_kinds.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;

// Drives one batch task per table row and compares what its end leaves in three places: the status
// event, the history row and the stored log. A row names a run kind and an end; the matching fault
// is scripted on the fake drive before the task starts, except for a stop, which the task body
// itself asks of the registry. The status event is the signal to stop waiting, so the history and
// the log are read only after it. All findings are gathered into one plain struct first, and the
// test then compares that with the row.
enum class End { Stopped, Expired, DriveFull, Refused, LostAnswerSettled, ListingCut };

// Filled by position in the table, so the order of the fields matters there. The kind has to equal
// a run kind's name exactly, since it is looked up by that text.
struct RunEndRow {
    std::string kind;
    End end;
    std::string status;      // of the history row and the status event
    std::string error;       // the row's error_message and the event's "error"; empty: none
    std::string last_line;   // "level message" of the run's last stored line
    std::size_t expiries = 0;  // "baidu-session-expired" events
};

// The reference points into the table of kinds, which lives as long as the program. A misspelt
// kind throws, so its test fails with the name in the message instead of running some other kind.
const RunKind& kind_named(const std::string& name) {
    for (const auto& kind : kKinds) {
        if (kind.name == name) return kind;
    }
    throw std::logic_error("no run kind " + name);
}

// What one run left behind. The history row and the event have fields of their own, so a
// disagreement between them shows. A field whose source never came stays empty; an empty status or
// log line matches no row, but an empty error is what a success expects.
struct Ended {
    std::string status;
    std::string error;
    std::string event_status;
    std::string event_error;
    std::string last_line;
    std::size_t expiries = 0;
};

// The base already brings the fixture, so only the parameter interface is added here.
class RunEnds : public RunKinds, public ::testing::WithParamInterface<RunEndRow> {
protected:
    void lay_out_the_end(const RunKind& kind, End end) {
        switch (end) {
            // Nothing is scripted: the cancel comes from the task body.
            case End::Stopped: break;
            case End::Expired: drive_.script({.path = kind.listing, .times = -1, .errno_value = -6}); break;
            case End::DriveFull: drive_.script({.path = kind.write, .times = -1, .errno_value = -10}); break;
            case End::Refused: drive_.script({.path = kind.write, .times = -1, .errno_value = 2}); break;
            // Every write loses its answer, not just the first: bulk_share and insert_ads send
            // three writes each, and all three must be settled for the expected count of 3.
            case End::LostAnswerSettled: drive_.script({.path = kind.write, .times = -1, .lose_answer = true}); break;
            // The page promises more each time and never changes, so the second page equals the
            // first, which is what the bulk_share row's error text reports.
            case End::ListingCut: drive_.script({.path = kind.listing, .times = -1, .body = endless_page(kind.listing)}); break;
        }
    }

    // Runs the row's kind as a batch task and reads what its end left.
    Ended run_through_the_frame() {
        const auto& row = GetParam();
        const auto& kind = kind_named(row.kind);
        // The fault has to be in place before the task starts, or its first requests could meet a
        // healthy drive.
        lay_out_the_end(kind, row.end);
        const bool stop_first = row.end == End::Stopped;
        batch::BatchTaskServices services{window_, history_, registry_, clock_};
        auto id = batch::start_batch_task(
            services, {kind.name, nlohmann::json::object(), "{}", "{}"},
            [&](const std::string& task_id, const runtime::CancellationToken& token) {
                // Cancelling before the kind runs makes the stop independent of timing. The body
                // uses its own task_id because the outer id is still being set by the call this
                // lambda is passed to.
                if (stop_first) registry_->cancel(task_id);
                return kind.run(*this, task_id, token);
            });
        Ended ended;
        // Real time, not the fixture's clock, bounds the wait. If no status event comes within 60
        // s, the event fields stay empty and the comparison fails instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto event = subscription_->next(100ms);
            if (!event) continue;
            if (event->name == "baidu-session-expired") ++ended.expiries;
            // The task's id is part of the event name; other events are dropped once expiries are
            // counted.
            if (event->name != "task-status-" + id) continue;
            auto status = nlohmann::json::parse(event->payload_json);
            ended.event_status = status.value("status", "");
            ended.event_error = status.value("error", "");
            // Leaving here does not end the expiry count: the loop below empties the queue without
            // waiting, so a second telling queued behind the status event is counted too.
            break;
        }
        while (auto event = subscription_->next(0ms)) ended.expiries += event->name == "baidu-session-expired";
        auto stored = history_->get_history(id).value();
        if (stored) {
            ended.status = stored->status;
            // A row without an error message reads as empty text, the same as the table's "none".
            ended.error = stored->error_message.value_or("");
        }
        auto lines = history_->get_logs("batch", id, -1).value();
        // Level and message are joined by one space to match the table, as in "warning 任务已取消".
        if (!lines.empty()) ended.last_line = lines.back().level + " " + lines.back().message;
        return ended;
    }

    // Shared by the task services and the task body, so the body's cancel reaches the registry the
    // task was started with.
    std::shared_ptr<batch::BatchTaskRegistry> registry_ = std::make_shared<batch::BatchTaskRegistry>();
};

// The checks do not stop at the first mismatch, so one failing row shows every place that differs.
// The log line has its own expectation because it may differ from the error: a full drive ends
// copy with "网盘空间不足，任务已终止" but logs "error 任务已终止".
TEST_P(RunEnds, EachEndKeepsItsKindUpToTheFrame) {
    const auto& row = GetParam();
    auto ended = run_through_the_frame();
    EXPECT_EQ(ended.event_status, row.status);
    EXPECT_EQ(ended.status, row.status) << "the history row says what the event says";
    EXPECT_EQ(ended.error, row.error);
    EXPECT_EQ(ended.event_error, row.error);
    EXPECT_EQ(ended.last_line, row.last_line);
    EXPECT_EQ(ended.expiries, row.expiries) << "an expiry is told exactly once, and only an expiry";
}

constexpr auto kCancelled = "cancelled";
constexpr auto kFailed = "failed";
constexpr auto kSuccess = "success";

// Eight kinds by six ends, written out by hand: a new kind or end is tested only once its rows are
// added. Counts follow what a kind counts as an item: a refused copy fails 3 files, a refused
// transfer fails 1, its single link to one account. A full drive aborts copy, move, rename and
// insert_ads, while the other kinds book failed items.
const RunEndRow kRows[] = {
    {"copy", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"copy", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"copy", End::DriveFull, kFailed, "网盘空间不足，任务已终止", "error 任务已终止", 0},
    {"copy", End::Refused, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量复制结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"copy", End::LostAnswerSettled, kSuccess, "", "success 批量复制完成", 0},
    {"copy", End::ListingCut, kFailed, "收集源文件失败: 3 个源文件或目录均未能获取", "error 任务已终止", 0},
    {"move", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"move", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"move", End::DriveFull, kFailed, "网盘空间不足，任务已终止", "error 任务已终止", 0},
    {"move", End::Refused, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量移动结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"move", End::LostAnswerSettled, kSuccess, "", "success 批量移动完成", 0},
    {"move", End::ListingCut, kFailed, "收集源文件失败: 3 个源文件或目录均未能获取", "error 任务已终止", 0},
    {"rename", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"rename", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"rename", End::DriveFull, kFailed, "网盘空间不足，任务已终止", "error 任务已终止", 0},
    {"rename", End::Refused, kFailed, "API调用失败: 重命名文件: 未知错误 (errno 2)", "error 任务已终止", 0},
    {"rename", End::LostAnswerSettled, kSuccess, "", "success 批量重命名完成", 0},
    {"rename", End::ListingCut, kFailed, "收集源文件失败: 3 个源文件或目录均未能获取", "error 任务已终止", 0},
    {"bulk_share", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"bulk_share", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"bulk_share", End::DriveFull, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量分享结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"bulk_share", End::Refused, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量分享结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"bulk_share", End::LostAnswerSettled, kSuccess, "", "success 批量分享完成: 成功 3, 失败 0", 0},
    {"bulk_share", End::ListingCut, kFailed, "列出目录 /src 失败: 第 2 页与上一页相同，未能列完", "error 列出目录 /src 失败: 第 2 页与上一页相同，未能列完", 0},
    {"clean_ads", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"clean_ads", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"clean_ads", End::DriveFull, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量清理广告结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"clean_ads", End::Refused, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量清理广告结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"clean_ads", End::LostAnswerSettled, kSuccess, "", "success 批量清理广告完成: 成功 3, 失败 0", 0},
    {"clean_ads", End::ListingCut, kFailed, "有失败项: 成功 0，失败 0，跳过 0；1 个目录扫描失败，未清理", "error 批量清理广告结束，有失败项: 成功 0，失败 0，跳过 0；1 个目录扫描失败，未清理", 0},
    {"insert_ads", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"insert_ads", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"insert_ads", End::DriveFull, kFailed, "网盘空间不足，任务已终止", "error 任务已终止: 网盘空间不足", 0},
    {"insert_ads", End::Refused, kFailed, "有失败项: 成功 0，失败 3，跳过 0", "error 批量插广告结束，有失败项: 成功 0，失败 3，跳过 0", 0},
    {"insert_ads", End::LostAnswerSettled, kSuccess, "", "success 批量插广告完成: 成功 3, 失败 0", 0},
    {"insert_ads", End::ListingCut, kFailed, "没有有效的广告文件", "error 没有有效的广告文件", 0},
    {"transfer", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"transfer", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 获取分享文件列表失败: surl=1abc, error=SESSION_EXPIRED: 账户会话已过期，请重新登录", 1},
    {"transfer", End::DriveFull, kFailed, "有失败项: 成功 0，失败 1，跳过 0", "error 批量转存结束，有失败项: 成功 0，失败 1，跳过 0", 0},
    {"transfer", End::Refused, kFailed, "有失败项: 成功 0，失败 1，跳过 0", "error 批量转存结束，有失败项: 成功 0，失败 1，跳过 0", 0},
    {"transfer", End::LostAnswerSettled, kSuccess, "", "success 批量转存完成: 全部成功, 共 1", 0},
    {"transfer", End::ListingCut, kFailed, "有失败项: 成功 0，失败 1，跳过 0", "error 批量转存结束，有失败项: 成功 0，失败 1，跳过 0", 0},
    {"smart_link", End::Stopped, kCancelled, "任务已取消", "warning 任务已取消", 0},
    {"smart_link", End::Expired, kFailed, "账户会话已过期，请重新登录", "error 账户会话已过期，请重新登录", 1},
    {"smart_link", End::DriveFull, kFailed, "有失败项: 成功 0，失败 1，跳过 0", "error 智能转链结束，有失败项: 成功 0，失败 1，跳过 0", 0},
    {"smart_link", End::Refused, kFailed, "有失败项: 成功 0，失败 1，跳过 0", "error 智能转链结束，有失败项: 成功 0，失败 1，跳过 0", 0},
    {"smart_link", End::LostAnswerSettled, kSuccess, "", "success 智能转链完成: 成功 1, 失败 0", 0},
    {"smart_link", End::ListingCut, kFailed, "有失败项: 成功 0，失败 1，跳过 0", "error 智能转链结束，有失败项: 成功 0，失败 1，跳过 0", 0},
};

// The enum value is the index, so the names must keep the enum's order and number: ListingCut is
// 5, the sixth name.
std::string end_name(End end) {
    static const char* const ends[] = {"Stopped", "Expired", "DriveFull", "Refused", "LostAnswerSettled", "ListingCut"};
    return ends[static_cast<int>(end)];
}

// GoogleTest finds this by argument-dependent lookup and prints "copy Stopped" for a row instead
// of its raw bytes.
void PrintTo(const RunEndRow& row, std::ostream* out) { *out << row.kind << " " << end_name(row.end); }

// Names must be unique and hold only letters, digits and underscores, hence
// "bulk_share_DriveFull". Two rows with the same kind and end would clash.
std::string row_name(const ::testing::TestParamInfo<RunEndRow>& info) { return info.param.kind + "_" + end_name(info.param.end); }

INSTANTIATE_TEST_SUITE_P(EveryRunKind, RunEnds, ::testing::ValuesIn(kRows), row_name);

}  // namespace
}  // namespace vextral::testing
