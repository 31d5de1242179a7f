/*
 * Finds the names a transfer wrote and picks the entries bearing them out of a folder listing,
 * which must therefore be read after the transfer.
 */
#include "batch/smart_link/saved_entries.h"

namespace vextral::batch {

std::unordered_set<std::string> names_written(const file_api::BaiduShareTransferResponse* answer,
                                              const std::vector<std::string>& sent) {
    std::unordered_set<std::string> names;
    if (answer && answer->extra) {
        for (const auto& item : answer->extra->list) {
            auto to = std::string_view(item.to);
            while (to.size() > 1 && to.back() == '/') to.remove_suffix(1);
            // `/a/b/` has become `/a/b` and leaves `b`; a lone `/` leaves nothing and is passed
            // over.
            if (auto slash = to.rfind('/'); slash != std::string_view::npos) to.remove_prefix(slash + 1);
            if (!to.empty()) names.emplace(to);
        }
        // A list without one usable path counts as no list.
        if (!names.empty()) return names;
    }
    return {sent.begin(), sent.end()};
}

std::vector<std::int64_t> saved_fs_ids(const std::vector<file_api::FileItem>& folder,
                                       const std::unordered_set<std::string>& written) {
    std::vector<std::int64_t> found;
    for (const auto& entry : folder) {
        if (written.contains(entry.server_filename)) found.push_back(entry.fs_id);
    }
    return found;
}

}  // namespace vextral::batch
