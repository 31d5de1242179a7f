#include "platform/ui_assets.h"

// Stands in until the interface build embeds its files.

namespace vextral::platform {

const UiAsset* find_ui_asset(std::string_view /*path*/) { return nullptr; }
bool ui_embedded() { return false; }

}  // namespace vextral::platform
