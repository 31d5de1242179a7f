#pragma once
// The update feed's release description: {version, notes, pub_date} and the
// package for this build, from platforms["linux-x86_64"] or else the
// top-level url and signature.

#include <expected>
#include <string>
#include <string_view>

namespace vextral::updater {

struct Release {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

[[nodiscard]] std::expected<Release, std::string> read_release(std::string_view body, std::string_view target);

// https anywhere; plain http only to this machine (127.0.0.1 or localhost).
bool is_allowed_package_url(const std::string& url);
// Whether the feed check may follow a redirect from the service at
// `service_url` to `target`: an address a package may have, on the
// service's own host.
bool is_allowed_feed_redirect(const std::string& service_url, const std::string& target);

}  // namespace vextral::updater
