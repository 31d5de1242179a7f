#pragma once
// Random bytes from the operating system's CSPRNG, for nonces and ids.

#include <cstddef>
#include <span>
#include <string>

namespace vextral::platform {

// Fills `out` from getrandom(2); blocks only until the kernel's pool is ready.
void fill_random(std::span<unsigned char> out);
// A random version-4 UUID, lower-case, 8-4-4-4-12.
std::string random_uuid_v4();

}  // namespace vextral::platform
