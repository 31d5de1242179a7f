/*
 * Parses version text into comparable parts and puts versions in order, which decides whether an
 * offered release is newer. parse_version validates everything it keeps, and the comparison relies
 * on that when it splits the pre-release again. Numbers decide first; the pre-release matters only
 * between equal numbers.
 */
#include "updater/version.h"

#include <charconv>
#include <vector>

namespace vextral::updater {
namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Takes "0" but not "01" or empty text. A value beyond 64 bits, such as 18446744073709551616,
// makes from_chars report an error and is refused, not wrapped.
std::optional<std::uint64_t> number(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and empty text gives one empty piece.
// parse_version relies on this to refuse stray dots. The pieces are views into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Pre-release identifiers: numbers compare as numbers and rank below words;
// a shorter list that is a prefix of a longer one ranks below it.
std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    // true ranks above false here, so the side with no pre-release is the greater.
    if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // a release ranks above its pre-releases
    auto left = split(a, '.');
    auto right = split(b, '.');
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        bool left_number = all_digits(left[i]);
        bool right_number = all_digits(right[i]);
        if (left_number && right_number) {
            // More digits rank higher and equal lengths compare as text, so nothing is converted
            // and nothing can overflow: beta.9 is below beta.10.
            if (left[i].size() != right[i].size()) return left[i].size() <=> right[i].size();
            if (auto order = left[i] <=> right[i]; order != 0) return order;
        } else if (left_number != right_number) {
            return left_number ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto order = left[i] <=> right[i]; order != 0) {
            return order;
        }
    }
    // All shared identifiers were equal, so the count decides: "beta" is below "beta.1".
    return left.size() <=> right.size();
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto order = major <=> other.major; order != 0) return order;
    if (auto order = minor <=> other.minor; order != 0) return order;
    if (auto order = patch <=> other.patch; order != 0) return order;
    return compare_pre_release(pre_release, other.pre_release);
}

std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Build metadata is cut before the dash is looked for; otherwise "1.2.0+a-b" would seem to
    // have the pre-release "b".
    text = text.substr(0, text.find('+'));
    std::string_view pre;
    // Only the first dash separates: "1.2.0-a-b" has the pre-release "a-b".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        // An empty pre_release stands for a release, so "1.2.0-" is refused here and not taken for
        // 1.2.0.
        if (pre.empty()) return std::nullopt;
        for (auto identifier : split(pre, '.')) {
            if (identifier.empty() ||
                identifier.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                    std::string_view::npos) {
                return std::nullopt;
            }
        }
    }
    auto parts = split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    auto major = number(parts[0]);
    auto minor = number(parts[1]);
    auto patch = number(parts[2]);
    if (!major || !minor || !patch) return std::nullopt;
    // The pre-release is copied into the Version, which therefore doesn't depend on the caller's
    // text.
    return Version{*major, *minor, *patch, std::string(pre)};
}

std::string version_line(std::string_view version) { return "Vextral " + std::string(version); }

}  // namespace vextral::updater
