#include "updater/default_public_key.h"

#ifndef VEXTRAL_UPDATER_PUBLIC_KEY
#define VEXTRAL_UPDATER_PUBLIC_KEY ""
#endif

namespace vextral::updater {

std::string_view default_public_key() { return VEXTRAL_UPDATER_PUBLIC_KEY; }

}  // namespace vextral::updater
