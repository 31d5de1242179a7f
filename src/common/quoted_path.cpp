/*
 * Quotes a path for display, so that the text a\b comes out as "a\\b".
 */
#include "common/quoted_path.h"

namespace vextral::common {

std::string quoted_path(const std::filesystem::path& path) {
    std::string quoted = "\"";
    for (char c : path.string()) {
        if (c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace vextral::common
