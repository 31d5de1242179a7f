#pragma once
// The two encoders of drive requests. percent_encode keeps the RFC 3986
// unreserved characters and writes every other UTF-8 byte as upper-case %XX;
// form_urlencode is the WHATWG form serializer ("*" kept, space as "+").

#include <string>
#include <string_view>

namespace vextral::file_api {

std::string percent_encode(std::string_view value);
std::string form_urlencode(std::string_view value);

}  // namespace vextral::file_api
