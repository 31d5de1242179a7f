#include "baidu_sync/target_overlap.h"

#include <algorithm>
#include <vector>

namespace vextral::baidu_sync {
namespace {

std::vector<std::string_view> segments_of(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto segment = path.substr(0, slash);
        if (!segment.empty()) segments.push_back(segment);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

}  // namespace

bool targets_overlap(std::string_view a, std::string_view b) {
    auto left = segments_of(a);
    auto right = segments_of(b);
    auto shorter = std::min(left.size(), right.size());
    return std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(shorter), right.begin());
}

}  // namespace vextral::baidu_sync
