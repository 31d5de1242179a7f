/*
 * Parses a request head out of a buffer that may grow between calls. parse_head keeps nothing from
 * one call to the next: it starts again at the first byte and reports an incomplete head, a
 * finished one or an error status. The first line that is not blank goes to parse_request_line,
 * and later ones become headers. body_length and wants_keep_alive then read the finished Request.
 * Size limits apply to incomplete input too, so a head that never ends is refused instead of
 * awaited.
 */
#include "platform/http/request_head.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vextral::platform::http {
namespace {

// Taking an unsigned char keeps bytes from 0x80 up from reaching std::isalnum as negative values.
bool is_token_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c); });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Control characters other than a tab have no place in a header value.
bool is_clean_value(std::string_view value) {
    // Compared as unsigned, since bytes from 0x80 up could otherwise be negative and count as
    // below 0x20.
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// Splits at the first and last space, so extra spaces end up in the target and are refused there:
// "GET /a b HTTP/1.1" has the target "/a b" and gets 400.
std::variant<Request, BadRequest> parse_request_line(std::string_view line, const HeadLimits& limits) {
    auto first = line.find(' ');
    auto last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) return BadRequest{400, "malformed request line"};
    Request request;
    request.method = std::string(line.substr(0, first));
    std::string_view target = line.substr(first + 1, last - first - 1);
    std::string_view version = line.substr(last + 1);
    if (!is_token(request.method) || request.method.size() > 16) return BadRequest{400, "malformed method"};
    // Length is tested before content, so an overlong target gets 414 even if it is also
    // malformed.
    if (target.size() > limits.max_target) return BadRequest{414, "target too long"};
    if (target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos ||
        !is_clean_value(target)) {
        return BadRequest{400, "malformed target"};
    }
    if (version == "HTTP/1.1") {
        request.minor_version = 1;
    } else if (version == "HTTP/1.0") {
        request.minor_version = 0;
    } else {
        return BadRequest{505, "unsupported HTTP version"};
    }
    request.target = std::string(target);
    auto question = target.find('?');
    // Decoding follows the split at '?', so "/a%3Fb?c" gives the path "/a?b" and the query "c". A
    // '+' in the path stays a plus.
    request.path = percent_decode(target.substr(0, question), false);
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    return request;
}

}  // namespace

HeadResult parse_head(std::string_view data, const HeadLimits& limits) {
    std::size_t pos = 0;
    bool first_line = true;
    Request request;
    while (true) {
        auto end = data.find('\n', pos);
        if (end == std::string_view::npos) {
            if (data.size() > limits.max_head) return BadRequest{431, "head too large"};
            // Reports an endless first line before the larger head limit is reached. The 32 spare
            // bytes cover the rest of the line: a method of up to 16, two spaces, 8 for the
            // version and a carriage return make 27.
            if (first_line && data.size() > limits.max_target + 32) return BadRequest{414, "target too long"};
            return IncompleteHead{};
        }
        // Complete lines need the check as well, because a whole oversized head can arrive in one
        // piece.
        if (end + 1 > limits.max_head) return BadRequest{431, "head too large"};
        std::string_view line = data.substr(pos, end - pos);
        // A bare newline also ends a line. Only one carriage return is dropped; a second one in a
        // header value fails is_clean_value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (first_line) {
            // Blank lines before a request are tolerated, as RFC 9112 allows.
            if (line.empty()) continue;
            auto parsed = parse_request_line(line, limits);
            if (auto* bad = std::get_if<BadRequest>(&parsed)) return *bad;
            request = std::move(std::get<Request>(parsed));
            first_line = false;
            continue;
        }
        // Here pos is just past the blank line, where the body starts: "GET / HTTP/1.1" with two
        // CRLFs gives 18.
        if (line.empty()) return Head{pos, std::move(request)};
        if (line.front() == ' ' || line.front() == '\t') return BadRequest{400, "folded header line"};
        auto colon = line.find(':');
        // The name is not trimmed, so "Host : x" is refused for the space before its colon.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
            return BadRequest{400, "malformed header line"};
        }
        auto value = trim(line.substr(colon + 1));
        if (!is_clean_value(value)) return BadRequest{400, "control character in a header"};
        // Tested before the push, so with the default limit the 100th header is kept and the 101st
        // refused.
        if (request.headers.size() >= limits.max_headers) return BadRequest{431, "too many headers"};
        request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
}

std::expected<std::size_t, BadRequest> body_length(const Request& request) {
    // Tested first, so a Transfer-Encoding header is refused whatever Content-Length says.
    if (request.header("Transfer-Encoding")) return std::unexpected(BadRequest{411, "chunked body"});
    auto lengths = request.headers_named("Content-Length");
    if (lengths.empty()) return 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::size_t value = 0;
        auto text = lengths[i];
        // The number must fill the whole text: "12a" stops early, and "+5" or "5, 5" fail too, all
        // with 400.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            // Digits too many for the number: larger than any body we take.
            if (ec == std::errc::result_out_of_range) return std::unexpected(BadRequest{413, "body too large"});
            return std::unexpected(BadRequest{400, "malformed Content-Length"});
        }
        // Repeated headers are compared as numbers, so "5" and "05" agree while "5" and "6" are
        // refused.
        if (i > 0 && value != length) return std::unexpected(BadRequest{400, "conflicting Content-Length"});
        length = value;
    }
    return length;
}

bool wants_keep_alive(const Request& request) {
    const auto* connection = request.header("Connection");
    // Looks for a word in the comma-separated value, ignoring case and blanks around it; without
    // the header it finds none.
    auto has = [&](std::string_view word) {
        if (!connection) return false;
        std::string_view rest = *connection;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            if (equals_ignoring_case(trim(rest.substr(0, comma)), word)) return true;
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        return false;
    };
    // HTTP/1.1 stays open unless told "close", HTTP/1.0 closes unless told "keep-alive". So
    // "Upgrade, Close" ends a 1.1 connection.
    return request.minor_version >= 1 ? !has("close") : has("keep-alive");
}

}  // namespace vextral::platform::http
