/*
 * Collects md5 texts as 64-bit hashes in a vector that seal() sorts and strips of duplicates, so
 * that holds() can search it by halves. An empty md5 is neither stored nor found.
 */
#include "baidu_sync/executor/source_content.h"

#include <algorithm>
#include <functional>

#include "drive_run/same_name.h"

namespace vextral::baidu_sync::executor {

namespace {
std::uint64_t hash_of(std::string_view md5) { return std::hash<std::string>{}(drive_run::md5_key(md5)); }
}  // namespace

void SourceContent::add(std::string_view md5) {
    if (!md5.empty()) hashes_.push_back(hash_of(md5));
}

void SourceContent::seal() {
    std::sort(hashes_.begin(), hashes_.end());
    hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
    hashes_.shrink_to_fit();
}

bool SourceContent::holds(std::string_view md5) const {
    return !md5.empty() && std::binary_search(hashes_.begin(), hashes_.end(), hash_of(md5));
}

}  // namespace vextral::baidu_sync::executor
