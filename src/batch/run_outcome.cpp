#include "batch/run_outcome.h"

#include <fmt/format.h>

namespace vextral::batch {

std::string counts_text(const run_frame::BatchCounters& counters) {
    return fmt::format("成功 {}，失败 {}，跳过 {}", counters.success, counters.errors, counters.skipped);
}

run_frame::RunResult<void> close_counted_run(const run_frame::TaskReporter& reporter, const run_frame::BatchCounters& counters,
                                                   std::string_view run_name, const std::string& done_line,
                                                   const std::string& more) {
    if (counters.errors == 0 && more.empty()) {
        reporter.success(done_line);
        return {};
    }
    auto failures = fmt::format("{}{}{}", counts_text(counters), more.empty() ? "" : "；", more);
    reporter.error(fmt::format("{}结束，有失败项: {}", run_name, failures));
    return std::unexpected(run_frame::RunFailure::because(fmt::format("有失败项: {}", failures)));
}

}  // namespace vextral::batch
