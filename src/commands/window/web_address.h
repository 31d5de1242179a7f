#pragma once
// Just enough of URL parsing for the drive windows: the origin of the drive
// setting, the host that becomes the cookie domain, and whether a loaded page
// is the drive's main page.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vextral::commands::window {

struct WebAddress {
    std::string scheme;  // lower case
    std::string host;    // lower case, without port; empty for "about:blank"
    std::uint16_t port = 0;  // the scheme's default when none is written
    std::string path;    // "/" at least for http and https; without query and fragment

    // scheme://host[:port], the port only when it is not the scheme's default.
    std::string origin() const;
    bool same_origin(const WebAddress& other) const;
};

// The error text is the parser's own ("relative URL without a base", ...).
[[nodiscard]] std::expected<WebAddress, std::string> parse_web_address(std::string_view text);

// True when `page_url` is on the drive's origin and its path starts with "/disk/main".
bool is_drive_main_page(const WebAddress& drive, std::string_view page_url);

}  // namespace vextral::commands::window
