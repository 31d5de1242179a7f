#pragma once
// Secrets that only this process may know (the bridge's access token) come
// straight from the operating system's CSPRNG.

#include <cstddef>
#include <string>
#include <string_view>

namespace vextral::platform {

// `bytes` random bytes from the CSPRNG (secure_random.h), as lower-case hex. Throws when the
// kernel cannot deliver them: a guessable token is worse than no start.
std::string random_hex_token(std::size_t bytes);

// Equal-length comparison whose time does not depend on where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace vextral::platform
