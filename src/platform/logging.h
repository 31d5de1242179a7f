#pragma once
// The one logging facade. Every line names its target, the namespace path of
// the code that logs it ("vextral::batch::executor"). Where lines go (standard
// output, the log files, standard error) is set up once at start.

#include <string_view>

#include <fmt/format.h>

namespace vextral::logging {

enum class Level { Error, Warn, Info, Debug, Trace };

// Records below Info are dropped.
void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace vextral::logging

namespace vextral::logging {
// Sets up the targets: standard output, the framework log folder, the program's
// log folder and standard error.
void configure_default();
}  // namespace vextral::logging
