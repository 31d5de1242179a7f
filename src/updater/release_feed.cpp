/*
 * Turns the feed's JSON into a Release and rules on which addresses the update may use.
 * read_release settles on one JSON object and takes both url and signature from it, so the two are
 * never mixed from different places. The address checks share one rule: is_allowed_feed_redirect
 * first applies is_allowed_package_url, then also compares hosts.
 */
#include "updater/release_feed.h"

#include <curl/curl.h>

#include <memory>

#include "common/json_document.h"

namespace vextral::updater {
namespace {

std::string text_or_empty(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool has_text(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    // libcurl allocates the part, so it is copied and released with curl_free. A part that is
    // absent or can't be read comes back as empty text.
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text = value;
    curl_free(value);
    return text;
}

}  // namespace

std::expected<Release, std::string> read_release(std::string_view body, std::string_view target) {
    auto feed = common::parse_json_refusing_repeats(body);
    if (!feed || !feed->is_object() || !has_text(*feed, "version")) return std::unexpected("更新信息无效");
    Release release{text_or_empty(*feed, "version"), text_or_empty(*feed, "notes"), text_or_empty(*feed, "pub_date"),
                    "", ""};
    // Points into `feed`, which must outlive it. An object found for the target wins even when
    // incomplete: with a url but no signature there, the feed is refused below, whatever the top
    // level holds.
    const nlohmann::ordered_json* package = nullptr;
    auto platforms = feed->find("platforms");
    if (platforms != feed->end() && platforms->is_object()) {
        auto entry = platforms->find(std::string(target));
        if (entry != platforms->end() && entry->is_object()) package = &*entry;
    }
    if (!package && has_text(*feed, "url")) package = &*feed;
    if (!package || !has_text(*package, "url") || !has_text(*package, "signature")) {
        return std::unexpected("更新信息中没有适用于本系统的更新包");
    }
    release.url = text_or_empty(*package, "url");
    release.signature = text_or_empty(*package, "signature");
    return release;
}

bool is_allowed_package_url(const std::string& text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (scheme == "https") return true;
    auto host = url_part(url.get(), CURLUPART_HOST);
    return scheme == "http" && (host == "127.0.0.1" || host == "localhost");
}

bool is_allowed_feed_redirect(const std::string& service_url, const std::string& target) {
    if (!is_allowed_package_url(target)) return false;
    std::unique_ptr<CURLU, UrlDeleter> service(curl_url());
    std::unique_ptr<CURLU, UrlDeleter> next(curl_url());
    if (curl_url_set(service.get(), CURLUPART_URL, service_url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(next.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    return url_part(service.get(), CURLUPART_HOST) == url_part(next.get(), CURLUPART_HOST);
}

}  // namespace vextral::updater
