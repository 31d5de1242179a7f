#include "api/default_signing_key.h"

#ifndef VEXTRAL_DEFAULT_SIGNING_KEY
#define VEXTRAL_DEFAULT_SIGNING_KEY ""
#endif

namespace vextral::api {

std::string_view default_signing_key() { return VEXTRAL_DEFAULT_SIGNING_KEY; }

}  // namespace vextral::api
