#pragma once
// One request as the drive clients build it: every header is set per request,
// nothing is added from a cookie store.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vextral::net {

enum class HttpMethod { Get, Post, Put };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Sent in this order. A value holding CR, LF or NUL refuses the whole request.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Replaces the client's default User-Agent for this request only.
    std::optional<std::string> user_agent;
    // Set both to stream a large body instead of keeping it: `on_head` sees the
    // final answer's status and declared length before its first piece, then
    // `on_body` each piece as it arrives. Either answering false ends the
    // transfer, which then fails as cancelled. The response's body stays empty.
    std::function<bool(int status, std::optional<std::uint64_t> content_length)> on_head;
    std::function<bool(std::string_view piece)> on_body;
    // Asked with the absolute target of each redirect before it is followed;
    // false ends the transfer there, as cancelled, before any body is read.
    std::function<bool(const std::string& target)> allow_redirect;
    // The request changes what the server holds (a copy, a share, a folder):
    // it goes out on a connection opened for it alone and closed after it.
    // libcurl sends a request again on its own when a reused keep-alive
    // connection closes before any byte of the answer; the server may have
    // carried the request out by then, so a write would be done twice. On a
    // fresh connection the loss comes back as a failure instead, for the
    // caller's check to settle. Reads keep reusing connections.
    bool writes = false;
};

}  // namespace vextral::net
