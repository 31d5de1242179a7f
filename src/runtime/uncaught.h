#pragma once
// Where an exception that reaches a thread boundary is reported. The crash
// hook installs its writer at start; until then reports go to standard error.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vextral::runtime {

using UncaughtReporter = std::function<void(std::string_view where, std::string_view what)>;

void set_uncaught_reporter(UncaughtReporter reporter);
// Describes `error` and hands it to the reporter; returns the description.
std::string report_uncaught(std::string_view where, std::exception_ptr error);
std::string describe_exception(std::exception_ptr error);

}  // namespace vextral::runtime
