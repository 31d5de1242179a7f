#pragma once
// Reading the head of one request (the request line and the header lines, up
// to the blank line) from the bytes that have arrived so far, and the framing
// of its body. Only what the bridge needs: origin-form targets, HTTP/1.0 and
// 1.1, bodies by Content-Length. A chunked body is refused: its size would be
// known only once it had been read.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "platform/http/http_message.h"

namespace vextral::platform::http {

struct HeadLimits {
    std::size_t max_target = 8 * 1024;
    std::size_t max_head = 64 * 1024;
    std::size_t max_headers = 100;
};

struct Head {
    std::size_t size;  // bytes of the head, the blank line included
    Request request;
};

struct BadRequest {
    int status;
    std::string reason;  // for the log; never holds a header value
};

struct IncompleteHead {};

using HeadResult = std::variant<IncompleteHead, Head, BadRequest>;

HeadResult parse_head(std::string_view data, const HeadLimits& limits = {});

// The length of the body that follows the head.
[[nodiscard]] std::expected<std::size_t, BadRequest> body_length(const Request& request);

// Whether the connection stays open after this request's answer.
bool wants_keep_alive(const Request& request);

}  // namespace vextral::platform::http
