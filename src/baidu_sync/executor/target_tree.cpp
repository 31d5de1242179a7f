#include "baidu_sync/executor/target_tree.h"

#include <algorithm>

#include <fmt/format.h>

#include "baidu_sync/executor/sync_paths.h"
#include "baidu_sync/executor/source_walk.h"

namespace vextral::baidu_sync::executor {
namespace {

constexpr std::int32_t kTargetPageSize = 100;

}  // namespace

std::expected<const TargetFolder*, CallFailure> TargetTree::folder(const std::string& path) {
    if (auto it = folders_.find(path); it != folders_.end()) return &it->second;
    // A folder whose parent is missing, or was read whole without it, is missing too: no request.
    if (auto parent = folders_.find(std::string(parent_path(trim_slashes(path)))); parent != folders_.end()) {
        const auto& above = parent->second;
        auto name = last_name(trim_slashes(path));
        bool listed_there = std::any_of(above.entries.begin(), above.entries.end(),
                                        [&](const TargetEntry& e) { return e.isdir && e.name == name; });
        if (!above.exists || (above.complete && !listed_there)) {
            return &folders_.insert_or_assign(path, TargetFolder{false, true, {}}).first->second;
        }
    }
    TargetFolder listed;
    listed.exists = true;
    listed.complete = true;
    std::optional<std::int64_t> previous_first;
    for (std::int32_t page = 1;; ++page) {
        if (run_.stopped()) return std::unexpected(CallFailure{CallFailure::Kind::Cancelled, std::string(kCancelledText)});
        if (page > kPageGuard) {
            listed.complete = false;
            break;
        }
        auto answer = run_.drive.list_folder(CallSite::TreeList, path, page, kTargetPageSize);
        if (!answer) return std::unexpected(std::move(answer.error()));
        if (answer->errno_code == -9) {
            listed.exists = false;
            break;
        }
        if (!answer->list_present) {
            return std::unexpected(
                CallFailure{CallFailure::Kind::Drive, fmt::format("获取目标目录文件列表失败: 响应缺少 list: {}", path)});
        }
        if (!answer->list.empty()) {
            if (previous_first == answer->list.front().fs_id) {
                run_.log.warning(fmt::format("目标目录分页重复，视为不完整: {}", path));
                listed.complete = false;
                break;
            }
            previous_first = answer->list.front().fs_id;
        }
        for (auto& item : answer->list) {
            if (!is_safe_name(item.server_filename) || !is_clean_item_path(item.path, item.server_filename) ||
                trim_slashes(parent_path(item.path)) != trim_slashes(path)) {
                run_.log.warning(fmt::format("目标目录条目名称不安全，已忽略: {}", item.path));
                listed.complete = false;
                continue;
            }
            listed.entries.push_back({std::move(item.server_filename), item.isdir == 1, std::move(item.md5)});
        }
        if (!answer->page_full) break;
    }
    if (!listed.complete) incomplete_.push_back(path);
    return &folders_.insert_or_assign(path, std::move(listed)).first->second;
}

bool TargetTree::trusted(const std::string& dir) const {
    return std::none_of(distrusted_.begin(), distrusted_.end(), [&](const auto& root) { return is_within(dir, root); });
}

std::expected<void, CallFailure> TargetTree::load_tree(const std::string& root) {
    std::vector<std::string> stack{std::string(trim_slashes(root))};
    while (!stack.empty()) {
        auto dir = std::move(stack.back());
        stack.pop_back();
        if (!indexed_.insert(dir).second) continue;
        auto listed = folder(dir);
        if (!listed) return std::unexpected(std::move(listed.error()));
        for (const auto& entry : (*listed)->entries) {
            auto path = child_path(dir, entry.name);
            if (entry.isdir) {
                stack.push_back(std::move(path));
            } else if (!entry.md5.empty()) {
                by_md5_[entry.md5].push_back(std::move(path));
            }
        }
    }
    return {};
}

std::vector<std::string> TargetTree::copies_below(const std::string& md5, const std::string& dir) const {
    std::vector<std::string> out;
    auto it = by_md5_.find(md5);
    if (it == by_md5_.end()) return out;
    for (const auto& path : it->second) {
        if (lies_strictly_below(path, dir)) out.push_back(path);
    }
    return out;
}

std::expected<void, CallFailure> TargetTree::ensure_dir(const std::string& path, CallSite check, CallSite create) {
    const auto target = std::string(trim_slashes(path));
    // From the first folder below "/" down to the folder itself.
    for (std::size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        auto dir = target.substr(0, slash);
        bool known_present = present_.contains(dir);
        if (auto it = folders_.find(dir); !known_present && it != folders_.end()) {
            known_present = it->second.exists;
        } else if (!known_present) {
            auto answer = run_.drive.list_folder(check, dir, 1, 1);
            if (!answer) return std::unexpected(std::move(answer.error()));
            known_present = answer->errno_code == 0;
            if (!known_present) folders_.insert_or_assign(dir, TargetFolder{false, true, {}});
        }
        if (!known_present) {
            auto made = run_.drive.create_folder(create, dir);
            if (!made) return std::unexpected(std::move(made.error()));
            run_.log.info(fmt::format("创建目录成功: {}", dir));
            // A new folder holds nothing yet.
            folders_.insert_or_assign(dir, TargetFolder{true, true, {}});
        }
        present_.insert(dir);
        if (slash == std::string::npos) break;
    }
    return {};
}

}  // namespace vextral::baidu_sync::executor
