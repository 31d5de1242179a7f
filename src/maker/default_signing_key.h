#pragma once
// The maker service's request-signing key as given to the build
// (-DVEXTRAL_DEFAULT_SIGNING_KEY=...); empty when none was given. It never
// appears in the source or in a log line.

#include <string_view>

namespace vextral::maker {

std::string_view default_signing_key();

}  // namespace vextral::maker
