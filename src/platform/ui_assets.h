#pragma once
// The built web interface, embedded in the executable at build time, each
// text file also compressed there once (gzip and brotli), so a request never
// compresses anything.

#include <string_view>

namespace vextral::platform {

struct UiAsset {
    std::string_view path;          // "/index.html", "/assets/index-abc.js"
    std::string_view content_type;  // "text/html; charset=utf-8"
    std::string_view body;
    std::string_view gzip;          // empty when compressing does not pay
    std::string_view brotli;
};

// The asset at `path`, or null. With no interface built, there are none.
const UiAsset* find_ui_asset(std::string_view path);
bool ui_embedded();

}  // namespace vextral::platform
