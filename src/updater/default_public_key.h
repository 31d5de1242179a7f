#pragma once
// The updater's public key as given to the build (-DVEXTRAL_UPDATER_PUBLIC_KEY=...);
// empty when none was given.

#include <string_view>

namespace vextral::updater {

std::string_view default_public_key();

}  // namespace vextral::updater
