#include "drive_run/overwrite_rule.h"

#include "drive_run/same_name.h"

namespace vextral::drive_run {

Destination::Destination(const std::vector<file_api::FileItem>& entries) {
    for (const auto& entry : entries) add(entry.server_filename, entry.isdir == 1);
}

void Destination::add(std::string_view name, bool is_folder) {
    // Of two entries of one name (as the drive compares), a folder is what counts.
    auto [it, added] = held_.try_emplace(name_key(name), Held{is_folder, std::string(name)});
    if (!added && is_folder && !it->second.folder) it->second = Held{true, std::string(name)};
}

bool Destination::holds(std::string_view name) const { return held_.contains(name_key(name)); }

bool Destination::holds_folder(std::string_view name) const {
    auto it = held_.find(name_key(name));
    return it != held_.end() && it->second.folder;
}

FolderNames Destination::names() const {
    FolderNames names;
    for (const auto& [key, held] : held_) names.insert(held.name);
    return names;
}

const std::string* Destination::held_name(std::string_view name) const {
    auto it = held_.find(name_key(name));
    return it == held_.end() ? nullptr : &it->second.name;
}

Overwrite overwrite_into(const Destination& held, std::string_view name, bool is_folder) {
    if (!held.holds_folder(name)) return Overwrite::Send;
    return is_folder ? Overwrite::Merge : Overwrite::KeepOut;
}

CallResult<Destination> read_destination(DriveConversation& drive, const CallSite& site, const std::string& dir,
                                         std::int32_t page_size, PageEnd end) {
    auto entries = list_folder(drive, site, dir, page_size, end);
    if (!entries) return std::unexpected(std::move(entries.error()));
    return Destination(*entries);
}

}  // namespace vextral::drive_run
