#pragma once
// Release versions as major.minor.patch numbers, with an optional pre-release
// ("1.2.0-beta.2") that ranks below its release, and build metadata ("+abc")
// that ranks nothing. A leading "v" is allowed.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::updater {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty: a release

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

std::optional<Version> parse_version(std::string_view text);

// What `vextral --version` prints for `version`, without the line break: the
// installer holds a new program to it.
std::string version_line(std::string_view version);

}  // namespace vextral::updater
