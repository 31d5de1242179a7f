#pragma once
// How an embedded file of the interface is answered: in the best encoding the
// browser accepts among those made at build time, and cached for good when its
// name carries the hash of its content (Vite's assets/), revalidated always
// otherwise (index.html names the hashed files of the current build).

#include <string_view>

#include "platform/http/http_message.h"
#include "platform/ui_assets.h"

namespace vextral::platform {

enum class ContentEncoding { Identity, Gzip, Brotli };

// The best of the codings `asset` has that the Accept-Encoding value allows.
ContentEncoding choose_encoding(const UiAsset& asset, std::string_view accept_encoding);

http::Response ui_asset_response(const UiAsset& asset, const http::Request& request);

// What the browser may load for a page of ours and who may frame it: scripts
// from here only, no frames around it, no connections elsewhere. Styles may
// be inline: the component library injects its own at run time. Images may
// come from any https address, as announcements show them.
void set_page_policy(http::Response& response);

}  // namespace vextral::platform
