#pragma once
// The drive cookies a command takes from the page ("bduss", "stoken",
// "bdstoken") go into request headers and the log's lengths, and some
// commands store them with a task. Each has the bound a stored task's cookie
// has, checked once for every command before its handler sends anything, so
// that no command is left to take a cookie of megabytes.

#include <cstddef>

#include "common/command_args.h"

namespace vextral::commands {

inline constexpr std::size_t kLongestCookie = 4096;

// Throws common::ArgumentError naming the first cookie argument over the
// bound: "bduss 过长: 最多 4096 字节". Other shapes are left to the command's
// own reading, which names them as it always has.
void check_cookie_bounds(const common::CommandArgs& args);

}  // namespace vextral::commands
