#include "baidu_sync/target_overlap.h"

#include <algorithm>
#include <vector>

namespace vextral::baidu_sync {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        auto end = path.find('/');
        auto segment = path.substr(0, end);
        if (!segment.empty()) out.push_back(segment);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool targets_overlap(std::string_view a, std::string_view b) {
    const auto left = segments(a);
    const auto right = segments(b);
    // One is the other or lies inside it exactly when the shorter is a prefix of the longer.
    const auto common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!same_name(left[i], right[i])) return false;
    }
    return true;
}

}  // namespace vextral::baidu_sync
