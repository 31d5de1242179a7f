#pragma once
// Extraction passwords for the share links that batch runs create.

#include <string>

namespace vextral::batch {

// Four characters of [a-z0-9], drawn uniformly from the operating system's
// CSPRNG: a share password must not be guessable from the time it was made.
std::string generate_share_password();

}  // namespace vextral::batch
