#pragma once
// Whether two drive folders share files: one is the other, or lies inside it.
// Paths are compared as drive paths, segment by segment and exactly (the drive
// tells names apart by case): repeated and trailing slashes do not count, and
// "/a/b" does not contain "/a/bc".

#include <string_view>

namespace vextral::baidu_sync {

[[nodiscard]] bool targets_overlap(std::string_view a, std::string_view b);

}  // namespace vextral::baidu_sync
