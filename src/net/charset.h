#pragma once
// Answer bodies become UTF-8 text by the charset their Content-Type names
// (UTF-8 when none), with undecodable bytes replaced by U+FFFD, so that no
// outside byte sequence can make later JSON writing throw.

#include <string>
#include <string_view>

namespace vextral::net {

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string charset_of(std::string_view content_type);

// Valid UTF-8 with every invalid sequence replaced; a leading BOM is dropped.
std::string repair_utf8(std::string_view bytes);

// The body as UTF-8 text.
std::string decode_body(std::string_view bytes, std::string_view content_type);

}  // namespace vextral::net
