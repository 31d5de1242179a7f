/*
 * Words the counters of a batch run, books unconfirmed items and closes the run as a success, a
 * warning or an error. close_counted_run judges by the counters as they stand, so it must come
 * after all booking.
 */
#include "batch/run_outcome.h"

#include <fmt/format.h>

#include "drive_run/call_failure.h"

namespace vextral::batch {

std::string counts_text(const run_frame::BatchCounters& counters) {
    auto text = fmt::format("成功 {}，失败 {}，跳过 {}", counters.success, counters.errors, counters.skipped);
    // Left out at zero: 5 done, 1 failed and 0 skipped read "成功 5，失败 1，跳过 0", and 2 unconfirmed
    // items add "，未确认 2".
    if (counters.unconfirmed > 0) text += fmt::format("，未确认 {}", counters.unconfirmed);
    return text;
}

void book_unconfirmed(const run_frame::TaskReporter& reporter, run_frame::BatchCounters& counters,
                      const std::string& path) {
    ++counters.unconfirmed;
    reporter.warning(drive_run::unconfirmed_item_line(path), path);
}

run_frame::RunResult<void> close_counted_run(const run_frame::Run& run, const run_frame::BatchCounters& counters,
                                                   std::string_view run_name, const std::string& done_line,
                                                   const std::string& more) {
    const auto& reporter = run.reporter;
    // Skipped items do not stand in the way of a success.
    if (counters.errors == 0 && counters.unconfirmed == 0 && more.empty()) {
        reporter.success(done_line);
        return {};
    }
    auto counts = fmt::format("{}{}{}", counts_text(counters), more.empty() ? "" : "；", more);
    // Nothing failed, yet the drive may not have done everything.
    if (counters.errors == 0 && more.empty()) {
        reporter.warning(fmt::format("{}结束，有未确认项: {}", run_name, counts));
        return run.end(run_frame::RunFailure::because(fmt::format("有未确认项: {}", counts)));
    }
    // Also reached with no errors when `more` is set. Unconfirmed items beside real failures come
    // here too and still show in the counts.
    reporter.error(fmt::format("{}结束，有失败项: {}", run_name, counts));
    return run.end(run_frame::RunFailure::because(fmt::format("有失败项: {}", counts)));
}

}  // namespace vextral::batch
