#include "pacing/pacing_key.h"

#include <openssl/evp.h>

#include <fmt/format.h>

namespace vextral::pacing {
namespace {

// 64 bits of the digest: enough to keep accounts apart, too little to matter
// if a log line is read by someone else.
constexpr std::size_t kDigestBytes = 8;

std::string short_digest(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (std::size_t i = 0; i < kDigestBytes && i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

}  // namespace

std::string pacing_account_id(std::uint64_t uk) { return fmt::format("baidu:{}", uk); }

std::string pacing_account_id_from_cookie(std::string_view bduss, const UkByBduss& find_uk) {
    if (find_uk) {
        if (auto uk = find_uk(bduss)) return pacing_account_id(*uk);
    }
    // Not numeric, so it never collides with an account's uk.
    return fmt::format("baidu:bduss-{}", short_digest(bduss));
}

}  // namespace vextral::pacing
