// One row of the table of targets that script/test prints at its end and
// writes to build/bench-summary.txt. Beside its own line of detail, a
// benchmark prints one such line for every figure that has a target:
//   figure| <what is measured> | <target> | <measured> | met|missed
// script/test collects every line of that form from the output of
// script/test.d/*.sh (any language may print it; ui/bench/figure.mjs is the
// interface's twin of this header). A missed target is listed, never a failure:
// absolute times vary too much on shared machines.
#pragma once

#include <cstdio>
#include <string_view>

#include <fmt/format.h>

namespace vextral::bench {

inline bool report_figure(std::string_view figure, std::string_view target, std::string_view measured, bool met) {
    fmt::print("figure| {} | {} | {} | {}\n", figure, target, measured, met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

// A ratio against its baseline that must stay at or under `limit`.
inline bool report_ratio(std::string_view figure, double ratio, double limit) {
    return report_figure(figure, fmt::format("<= {}x", limit), fmt::format("{:.3f}x", ratio), ratio <= limit);
}

// A size that must stay under `limit`, in `unit`.
inline bool report_below(std::string_view figure, double measured, double limit, std::string_view unit) {
    return report_figure(figure, fmt::format("< {} {}", limit, unit), fmt::format("{:.1f} {}", measured, unit),
                         measured < limit);
}

// A size that must stay at or under `limit`, in `unit`.
inline bool report_at_most(std::string_view figure, double measured, double limit, std::string_view unit) {
    return report_figure(figure, fmt::format("<= {} {}", limit, unit), fmt::format("{:.1f} {}", measured, unit),
                         measured <= limit);
}

}  // namespace vextral::bench
