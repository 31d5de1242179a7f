#pragma once
// Request signing for the maker service: X-Sign is HMAC-SHA256, keyed with the
// signing key's text, over "METHOD\nPATH\nTIMESTAMP\nNONCE\nmd5hex(body)".
// The key ships with the build, so the signature only proves integrity and
// freshness; the bearer token is what authenticates a user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::maker {

struct RequestSignature {
    std::string timestamp;  // decimal Unix seconds
    std::string nonce;      // random UUIDv4, lower case
    std::string signature;  // 64 lower-case hex digits
};

// Signs with the current time and a fresh nonce.
RequestSignature compute_signature(std::string_view method, std::string_view path, std::string_view body,
                                   std::string_view key);
// The same with a given time and nonce, so the service side can recompute it.
RequestSignature compute_signature(std::string_view method, std::string_view path, std::string_view body,
                                   std::string_view key, std::int64_t unix_seconds, std::string nonce);

// What signing adds to a request: the three signature headers (in this order),
// Content-Type for a request with a body, and the exact body bytes that were
// digested. GET and HEAD (any letter case) carry no body whatever is passed.
struct SignedParts {
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};
SignedParts sign_request(std::string_view method, std::string_view path, const nlohmann::json& body,
                         std::string_view key);

// Lower-case hex digests.
std::string md5_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

}  // namespace vextral::maker
