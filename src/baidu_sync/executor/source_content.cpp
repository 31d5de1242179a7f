#include "baidu_sync/executor/source_content.h"

#include <algorithm>
#include <functional>

namespace vextral::baidu_sync::executor {

void SourceContent::add(std::string_view md5) {
    if (!md5.empty()) hashes_.push_back(std::hash<std::string_view>{}(md5));
}

void SourceContent::seal() {
    std::sort(hashes_.begin(), hashes_.end());
    hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
    hashes_.shrink_to_fit();
}

bool SourceContent::holds(std::string_view md5) const {
    return !md5.empty() && std::binary_search(hashes_.begin(), hashes_.end(), std::hash<std::string_view>{}(md5));
}

}  // namespace vextral::baidu_sync::executor
