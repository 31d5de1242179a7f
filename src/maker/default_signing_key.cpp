/*
 * Hands out the signing key macro's text as a view of a string literal.
 */
#include "maker/default_signing_key.h"

#ifndef VEXTRAL_DEFAULT_SIGNING_KEY
#define VEXTRAL_DEFAULT_SIGNING_KEY ""
#endif

namespace vextral::maker {

std::string_view default_signing_key() { return VEXTRAL_DEFAULT_SIGNING_KEY; }

}  // namespace vextral::maker
