#pragma once
// A share whose creation answer was lost: the drive may have made it. It is
// looked for in the account's share records (newest first, where a share made
// just now stands) as a live share of exactly the items sent, with the
// password sent; found, its link is what the lost answer would have said.
// Nothing is ever sent again: a second share of the same items is a second
// public link.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive_run/drive_conversation.h"

namespace vextral::batch {

struct MadeShare {
    std::string link;
    std::int64_t share_id = 0;
};

// None when the records could not be read or hold no such share.
[[nodiscard]] std::optional<MadeShare> find_made_share(drive_run::DriveConversation& drive,
                                                       const std::vector<std::int64_t>& fs_ids, const std::string& pwd,
                                                       const std::string& base_url);

}  // namespace vextral::batch
