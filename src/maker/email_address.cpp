/*
 * Cuts the text at its first @, checks the part before it character by character, then checks the
 * rest label by label between dots.
 */
#include "maker/email_address.h"

namespace vextral::maker {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_local_char(char c) {
    return is_ascii_alnum(c) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

// 1 to 63 letters, digits and hyphens, neither first nor last a hyphen.
bool is_domain_label(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
        if (!is_ascii_alnum(c) && c != '-') return false;
    }
    return true;
}

}  // namespace

bool is_email_address(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    for (char c : text.substr(0, at)) {
        if (!is_local_char(c)) return false;
    }
    // A second @ ends up in this part, where it is no label character, so "a@b@c" is refused.
    auto domain = text.substr(at + 1);
    while (true) {
        const auto dot = domain.find('.');
        // With no dot left, npos makes substr take the whole rest, so "a@b" passes with one label.
        // "a@b." leaves an empty last label and fails.
        if (!is_domain_label(domain.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        domain.remove_prefix(dot + 1);
    }
}

}  // namespace vextral::maker
