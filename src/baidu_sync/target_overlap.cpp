/*
 * Turns both paths into lists of names and walks them from the root in step: the first differing
 * pair settles that the folders are apart, and running out of names on either side means overlap.
 */
#include "baidu_sync/target_overlap.h"

#include <algorithm>
#include <vector>

#include "drive_run/same_name.h"

namespace vextral::baidu_sync {
namespace {

std::string_view without_spaces_around(std::string_view segment) {
    while (!segment.empty() && segment.front() == ' ') segment.remove_prefix(1);
    while (!segment.empty() && segment.back() == ' ') segment.remove_suffix(1);
    return segment;
}

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        auto end = path.find('/');
        auto segment = without_spaces_around(path.substr(0, end));
        // "/a// b/" yields a and b, the empty pieces being dropped. The views point into `path`,
        // whose text must outlive them.
        if (!segment.empty()) out.push_back(segment);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

bool targets_overlap(std::string_view a, std::string_view b) {
    const auto left = segments(a);
    const auto right = segments(b);
    // One is the other or lies inside it exactly when the shorter is a prefix of the longer.
    const auto common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!drive_run::same_name(left[i], right[i])) return false;
    }
    return true;
}

}  // namespace vextral::baidu_sync
