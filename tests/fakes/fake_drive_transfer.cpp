// The fake drive's share-transfer rules beyond copying: its per-request file
// limit, and share sub-folders named the way share listings name them.
#include <fmt/format.h>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {

// Answers two questions about a share transfer from the owner's tree: whether the chosen items
// hold too many files, and which real path a share-style folder name stands for. Both look items
// up with by_fs_id and expect the lock to be held. An empty result means opposite things: in the
// first the transfer may go on, in the second the path could not be resolved.
std::optional<FakeAnswer> FakeDrive::State::transfer_limit_refusal(const FakeAccountState& owner,
                                                                   const std::vector<std::int64_t>& fs_ids) const {
    const auto& limit = transfer_limit;
    // A limit of zero or less switches the check off.
    if (limit.files <= 0) return std::nullopt;
    std::int64_t files = 0;
    for (auto fs_id : fs_ids) {
        const auto* entry = by_fs_id(owner, fs_id);
        if (!entry) continue;
        if (!entry->isdir) {
            ++files;
            continue;
        }
        // The closing slash keeps a sibling such as "/a/bc" out of the count for "/a/b".
        auto prefix = entry->path + "/";
        for (auto it = owner.tree.lower_bound(prefix); it != owner.tree.end() && it->first.starts_with(prefix); ++it) {
            files += it->second.isdir ? 0 : 1;
        }
    }
    // The limit itself still passes: with 500, a transfer of 500 files goes on and 501 is refused.
    if (files <= limit.files) return std::nullopt;
    nlohmann::json answer = {{"errno", limit.errno_130 ? 130 : 12},
                             {"show_msg", shapes.file_limit_by_counts_only
                                              ? std::string()
                                              : fmt::format("转存文件数超限，最多可转存{}个文件", limit.files)},
                             {"task_id", 0},
                             {"target_file_nums", files},
                             {"request_id", 1}};
    using Fields = FakeTransferLimit::Fields;
    if (limit.fields == Fields::Target) answer["target_file_nums_limit"] = limit.files;
    if (limit.fields == Fields::Target || limit.fields == Fields::NonVipOnly) answer["non_vip_limit"] = limit.files;
    // Here the key is present but null, which a client must tell apart from a key left out.
    if (limit.fields == Fields::NonVipOnly) answer["target_file_nums_limit"] = nullptr;
    return json_answer(answer);
}

std::optional<std::string> FakeDrive::State::resolve_sharelink_dir(const FakeAccountState& owner,
                                                                   const std::string& dir) const {
    // "/sharelink{uk}-{N}/{path}": N is a top-level item of the share, and
    // {path} starts with that item's own name.
    auto dash = dir.find('-');
    // Starts at 1 to pass the leading slash. In "/sharelink7-100003/docs/a" the dash is at 11 and
    // the slash at 18, so the six characters between them give the id 100003.
    auto slash = dir.find('/', 1);
    if (dash == std::string::npos || slash == std::string::npos) return std::nullopt;
    std::int64_t fs_id = 0;
    try {
        fs_id = std::stoll(dir.substr(dash + 1, slash - dash - 1));
    } catch (...) {
        return std::nullopt;
    }
    const auto* item = by_fs_id(owner, fs_id);
    if (!item) return std::nullopt;
    auto rest = dir.substr(slash + 1);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    auto name = name_of(item->path);
    if (rest == name) return item->path;
    if (!rest.starts_with(name + "/")) return std::nullopt;
    // Swaps the item's name for its full path: "docs/a" with the item at "/x/docs" becomes
    // "/x/docs/a".
    return item->path + rest.substr(name.size());
}

}  // namespace vextral::fakes
