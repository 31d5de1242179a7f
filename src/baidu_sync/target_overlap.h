#pragma once
// Whether two sync targets on one account share folders. A mirror run deletes
// in its target whatever its own source does not hold, so a target that is,
// holds or lies inside another task's target would delete that task's files.
// Paths are compared by their segments: repeated and trailing "/" do not
// count, "/a/b" lies inside "/a" but not inside "/ab", spaces around a segment
// do not count (the drive names its folders without them), and segments are
// the same by the drive's comparison (drive_run/same_name.h). The empty path
// is the drive's root, which holds every other.

#include <string_view>

namespace vextral::baidu_sync {

[[nodiscard]] bool targets_overlap(std::string_view a, std::string_view b);

}  // namespace vextral::baidu_sync
