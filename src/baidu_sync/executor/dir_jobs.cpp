#include "baidu_sync/executor/dir_jobs.h"

#include <algorithm>
#include <charconv>

#include "baidu_sync/executor/sync_paths.h"

namespace vextral::baidu_sync::executor {

std::string SyncDirJob::source_path(const SourceFile& file) const { return child_path(source_dir, file.name); }
std::string SyncDirJob::target_path(const SourceFile& file) const { return child_path(target_dir, file.name); }

std::optional<std::int64_t> read_fs_id(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    if (plus && text.starts_with('-')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void sort_jobs_deepest_first(std::vector<SyncDirJob>& jobs) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const SyncDirJob& a, const SyncDirJob& b) { return a.depth > b.depth; });
}

}  // namespace vextral::baidu_sync::executor
