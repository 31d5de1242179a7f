#pragma once
// How every batch run that went through its work ends: a success only when no
// item failed and none is left unconfirmed; otherwise a failure whose closing
// line and history row carry the counts, so that the line, the row and the
// counters agree.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "drive_run/call_failure.h"
#include "run_frame/run.h"
#include "run_frame/run_failure.h"
#include "run_frame/task_events.h"
#include "run_frame/task_progress.h"

namespace vextral::batch {

// "成功 {}，失败 {}，跳过 {}" of the counters, with "，未确认 {}" when any is.
std::string counts_text(const run_frame::BatchCounters& counters);

// One item whose write was lost and that no check settled: counted
// unconfirmed, and named in a warning line with its path.
void book_unconfirmed(const run_frame::TaskReporter& reporter, run_frame::BatchCounters& counters,
                      const std::string& path);

// A chunk's submission that failed for good. A stop books nothing, since
// nothing was decided for the chunk; a lost answer no check settled books
// every item unconfirmed, each with its line; any other failure counts the
// chunk's items as errors under the one line `failure_line`. Whether the run
// goes on is the caller's to decide.
template <typename Item>
void book_failed_submission(const run_frame::TaskReporter& reporter, run_frame::BatchCounters& counters,
                            const drive_run::CallFailure& failure, const std::vector<Item>& items,
                            const std::string& failure_line) {
    if (failure.cancelled()) return;
    if (failure.unconfirmed()) {
        for (const auto& item : items) book_unconfirmed(reporter, counters, item.path);
        return;
    }
    counters.errors += static_cast<std::uint32_t>(items.size());
    reporter.error(failure_line);
}

// When nothing failed, nothing is unconfirmed and `more` is empty:
// `done_line` at "success". Otherwise "{run_name}结束，有失败项: 成功 N，失败 N，
// 跳过 N" at "error" (with "；{more}" appended: a failure beside the counts)
// and the error "有失败项: …"; with no failure but unconfirmed items,
// "{run_name}结束，有未确认项: …" at "warning" and the error "有未确认项: …".
// A failure ends `run` through its frame, as every other end does.
[[nodiscard]] run_frame::RunResult<void> close_counted_run(const run_frame::Run& run, const run_frame::BatchCounters& counters,
                                                   std::string_view run_name, const std::string& done_line,
                                                   const std::string& more = {});

}  // namespace vextral::batch
