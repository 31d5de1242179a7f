#pragma once
// One request as the bridge's server read it, and one answer to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vextral::platform::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;
    std::string target;  // as sent
    std::string path;    // percent-decoded, without the query
    std::string query;   // after the '?', as sent
    int minor_version = 1;  // HTTP/1.<minor>
    std::vector<Header> headers;
    std::string body;

    // The first header of that name (names compare without case), or null.
    const std::string* header(std::string_view name) const;
    std::vector<std::string_view> headers_named(std::string_view name) const;
    // A query parameter, percent-decoded with '+' as a blank; none when absent.
    std::optional<std::string> query_param(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::vector<Header> headers;
    std::string body;
    // Instead of `body`: bytes that live as long as the program (embedded files).
    std::string_view static_body;
    // End the connection once this answer is written.
    bool close = false;

    void set_header(std::string name, std::string value) { headers.push_back({std::move(name), std::move(value)}); }
    std::string_view content() const { return static_body.data() ? static_body : std::string_view(body); }
};

bool equals_ignoring_case(std::string_view a, std::string_view b);
// %XX escapes decoded; a malformed escape stays as it is. With `plus_is_space`, '+' becomes ' '.
std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace vextral::platform::http
