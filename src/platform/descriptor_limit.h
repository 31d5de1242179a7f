#pragma once
// The soft limit on open descriptors is often 1,024 in a desktop session,
// while the hard limit allows far more. Every connection to the bridge and
// every drive request holds one, so the program raises its soft limit to the
// hard one at start.

namespace vextral::platform {

void raise_descriptor_limit();

}  // namespace vextral::platform
