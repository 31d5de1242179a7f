#include "drive_run/same_name.h"

#include <algorithm>

namespace vextral::drive_run {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

bool equal_folded(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::string name_key(std::string_view name) { return folded(name); }
bool same_name(std::string_view a, std::string_view b) { return equal_folded(a, b); }

bool NameOrder::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
}

std::string md5_key(std::string_view md5) { return folded(md5); }
bool same_md5(std::string_view a, std::string_view b) { return equal_folded(a, b); }

}  // namespace vextral::drive_run
