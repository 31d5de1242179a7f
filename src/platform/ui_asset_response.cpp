/*
 * Builds the answer for one embedded interface file. ui_asset_response() sets the type, page
 * policy and cache headers, then has choose_encoding() pick a stored variant by what accepts()
 * reads from the Accept-Encoding value, and pairs its bytes with the matching Content-Encoding.
 * Nothing is compressed here; an asset without a usable variant is answered with its plain body.
 */
#include "platform/ui_asset_response.h"

#include <cstdlib>
#include <string>

namespace vextral::platform {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether `coding` is accepted: named (or "*") with a q-value above zero.
bool accepts(std::string_view header, std::string_view coding) {
    // For "gzip;q=0, *" gzip is refused while br is accepted through the star: a refusal by name
    // outweighs the star, whatever their order.
    bool named = false;
    bool star = false;
    bool refused = false;
    while (!header.empty()) {
        auto comma = header.find(',');
        auto item = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        auto semicolon = item.find(';');
        auto name = trim(item.substr(0, semicolon));
        bool zero = false;
        if (semicolon != std::string_view::npos) {
            auto parameter = trim(item.substr(semicolon + 1));
            if (parameter.starts_with("q=") || parameter.starts_with("Q=")) {
                // The copy gives strtod the terminator a view lacks. A value that is no number
                // reads as 0 and counts as a refusal.
                zero = std::strtod(std::string(parameter.substr(2)).c_str(), nullptr) <= 0.0;
            }
        }
        if (http::equals_ignoring_case(name, coding)) (zero ? refused : named) = true;
        if (name == "*" && !zero) star = true;
    }
    return named || (star && !refused);
}

bool is_hashed(std::string_view path) { return path.starts_with("/assets/"); }

constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' https:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

}  // namespace

void set_page_policy(http::Response& response) {
    response.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    // Says the same as frame-ancestors 'none' for browsers that do not know that directive.
    response.set_header("X-Frame-Options", "DENY");
}

ContentEncoding choose_encoding(const UiAsset& asset, std::string_view accept_encoding) {
    // Brotli wins whenever it is accepted at all; q-values above zero are not ranked, so
    // "gzip;q=1, br;q=0.1" gives brotli.
    if (!asset.brotli.empty() && accepts(accept_encoding, "br")) return ContentEncoding::Brotli;
    if (!asset.gzip.empty() && accepts(accept_encoding, "gzip")) return ContentEncoding::Gzip;
    return ContentEncoding::Identity;
}

http::Response ui_asset_response(const UiAsset& asset, const http::Request& request) {
    http::Response response;
    response.set_header("Content-Type", std::string(asset.content_type));
    response.set_header("X-Content-Type-Options", "nosniff");
    set_page_policy(response);
    // 31536000 seconds are 365 days; no-cache still lets the browser keep a copy, but it must ask
    // before each use.
    response.set_header("Cache-Control", is_hashed(asset.path) ? "public, max-age=31536000, immutable" : "no-cache");
    const auto* accept = request.header("Accept-Encoding");
    const auto encoding = choose_encoding(asset, accept ? std::string_view(*accept) : std::string_view{});
    // Set for the plain body too: a shared cache must not hand one client's encoding to another
    // that cannot read it.
    if (!asset.gzip.empty() || !asset.brotli.empty()) response.set_header("Vary", "Accept-Encoding");
    switch (encoding) {
        case ContentEncoding::Brotli:
            response.set_header("Content-Encoding", "br");
            response.static_body = asset.brotli;
            break;
        case ContentEncoding::Gzip:
            response.set_header("Content-Encoding", "gzip");
            response.static_body = asset.gzip;
            break;
        case ContentEncoding::Identity: response.static_body = asset.body; break;
    }
    return response;
}

}  // namespace vextral::platform
