/*
 * Builds the signature headers and the body of a request. sign_request serialises the body,
 * compute_signature joins method, path, time, nonce and body digest into one text, and the keyed
 * hash of that text becomes the signature. The overload without a time takes the clock and a new
 * UUID, so signing the same request twice gives different headers.
 */
#include "maker/signing.h"

#include <array>
#include <chrono>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/secure_random.h"

namespace vextral::maker {
namespace {
std::string to_hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool carries_body(std::string_view method) {
    return !equals_ignoring_case(method, "GET") && !equals_ignoring_case(method, "HEAD");
}
}  // namespace

std::string md5_hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr);
    return to_hex(digest.data(), size);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac.data(), &size);
    return to_hex(mac.data(), size);
}

RequestSignature compute_signature(std::string_view method, std::string_view path, std::string_view body,
                                   std::string_view key, std::int64_t unix_seconds, std::string nonce) {
    auto timestamp = std::to_string(unix_seconds);
    // An empty body still adds a fifth line, the MD5 of zero bytes. The method is signed in the
    // letter case it was passed in, so "get" and "GET" give different signatures although
    // carries_body treats them alike.
    auto text = fmt::format("{}\n{}\n{}\n{}\n{}", method, path, timestamp, nonce, md5_hex(body));
    // The text has to be built before this line, which moves the timestamp and the nonce away.
    return {std::move(timestamp), std::move(nonce), hmac_sha256_hex(key, text)};
}

RequestSignature compute_signature(std::string_view method, std::string_view path, std::string_view body,
                                   std::string_view key) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return compute_signature(method, path, body, key, now.count(), platform::random_uuid_v4());
}

SignedParts sign_request(std::string_view method, std::string_view path, const nlohmann::json& body,
                         std::string_view key) {
    // The replace handler keeps dump from throwing on strings that are not UTF-8; the digest then
    // covers the replaced text. A null JSON body on a method such as POST is sent as the four
    // characters "null".
    SignedParts parts;
    // One buffer is both digested and sent, so spacing or member order cannot
    // drift between the two.
    if (carries_body(method)) parts.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // value_or returns a temporary string that lives until the call has finished, which is long
    // enough for the view taken of it.
    auto signature = compute_signature(method, path, parts.body.value_or(""), key);
    parts.headers = {{"X-Timestamp", std::move(signature.timestamp)},
                     {"X-Nonce", std::move(signature.nonce)},
                     {"X-Sign", std::move(signature.signature)}};
    // Content-Type is added after signing and is not part of the signed text.
    if (parts.body) parts.headers.emplace_back("Content-Type", "application/json");
    return parts;
}

}  // namespace vextral::maker
