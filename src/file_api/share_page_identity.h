#pragma once
// The share's id and its owner as the share page carries them. The top-level
// listing of a share names both as a rule, but not every answer does; the
// page that verification opens holds them in its script data, as
// "shareid":123 and "share_uk":"456" (or yunData.SHARE_ID = "123").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::file_api {

struct ShareIdentity {
    std::optional<std::int64_t> share_id;
    std::optional<std::int64_t> uk;  // the sharer's

    bool complete() const { return share_id && uk; }
};

// What the page names; a value that is not a positive integer counts as absent.
ShareIdentity share_identity_from_page(std::string_view page);

// "share_id", "uk" or "share_id 和 uk": what a listing's identity lacks (0 is none).
std::string missing_share_identity(std::int64_t share_id, std::int64_t uk);

}  // namespace vextral::file_api
