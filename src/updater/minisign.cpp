#include "updater/minisign.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/private_file.h"

namespace vextral::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

void init_sodium_once() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium did not start");
}

[[nodiscard]] std::expected<std::string, std::string> from_base64(std::string_view text, std::string_view what) {
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::unexpected(std::string(what));
    }
    bytes.resize(size);
    return bytes;
}

// The lines of a file, without their line ends ("\r\n" or "\n").
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
    std::copy_n(bytes.begin(), N, out.begin());
}

bool verify_detached(const std::array<unsigned char, 64>& signature, std::string_view message,
                     const MinisignPublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.key.data()) == 0;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file) {
    constexpr std::string_view kBad = "更新公钥无效";
    auto file = from_base64(base64_file, kBad);
    if (!file) return std::unexpected(file.error());
    auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::unexpected(std::string(kBad));
    auto raw = from_base64(lines[1], kBad);
    if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) return std::unexpected(std::string(kBad));
    MinisignPublicKey key;
    copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
    copy_into(key.key, std::string_view(*raw).substr(10, 32));
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file) {
    constexpr std::string_view kBad = "更新包签名格式无效";
    auto file = from_base64(base64_file, kBad);
    if (!file) return std::unexpected(file.error());
    auto lines = lines_of(*file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return std::unexpected(std::string(kBad));
    }
    auto raw = from_base64(lines[1], kBad);
    auto global = from_base64(lines[3], kBad);
    if (!raw || raw->size() != 74 || !global || global->size() != 64) return std::unexpected(std::string(kBad));
    MinisignSignature signature;
    if (raw->starts_with("ED")) {
        signature.prehashed = true;
    } else if (raw->starts_with("Ed")) {
        signature.prehashed = false;
    } else {
        return std::unexpected(std::string(kBad));
    }
    copy_into(signature.key_id, std::string_view(*raw).substr(2, 8));
    copy_into(signature.signature, std::string_view(*raw).substr(10, 64));
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(signature.global_signature, *global);
    return signature;
}

// The prehash is OpenSSL's BLAKE2b-512, the same digest as libsodium's
// generic hash at its largest size, in about half the time: it runs on the
// download's own thread, so its time is the package's.
struct MinisignCheck::Hash {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

MinisignCheck::MinisignCheck(MinisignPublicKey key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)), hash_(std::make_unique<Hash>()) {
    if (!hash_->context || EVP_DigestInit_ex(hash_->context.get(), EVP_blake2b512(), nullptr) != 1) {
        throw std::runtime_error("BLAKE2b-512 is not available");
    }
}
MinisignCheck::MinisignCheck(MinisignCheck&&) noexcept = default;
MinisignCheck& MinisignCheck::operator=(MinisignCheck&&) noexcept = default;
MinisignCheck::~MinisignCheck() = default;

std::expected<MinisignCheck, std::string> MinisignCheck::start(std::string_view public_key,
                                                               std::string_view signature) {
    init_sodium_once();
    auto key = parse_minisign_public_key(public_key);
    if (!key) return std::unexpected(key.error());
    auto parsed = parse_minisign_signature(signature);
    if (!parsed) return std::unexpected(parsed.error());
    if (parsed->key_id != key->key_id) return std::unexpected("更新包签名的密钥与更新公钥不符");
    std::string covered(reinterpret_cast<const char*>(parsed->signature.data()), parsed->signature.size());
    covered += parsed->trusted_comment;
    if (!verify_detached(parsed->global_signature, covered, *key)) {
        return std::unexpected("更新包签名的可信注释验证失败");
    }
    return MinisignCheck(*key, std::move(*parsed));
}

void MinisignCheck::update(std::string_view bytes) {
    if (!signature_.prehashed) return;
    EVP_DigestUpdate(hash_->context.get(), bytes.data(), bytes.size());
}

std::expected<void, std::string> MinisignCheck::finish(const std::filesystem::path& file) {
    constexpr std::string_view kFailed = "更新包签名验证失败";
    if (signature_.prehashed) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(hash_->context.get(), digest, &size) != 1) return std::unexpected(std::string(kFailed));
        std::string_view message(reinterpret_cast<const char*>(digest), size);
        if (!verify_detached(signature_.signature, message, key_)) return std::unexpected(std::string(kFailed));
        return {};
    }
    auto whole = platform::read_whole_file(file);
    if (!whole) return std::unexpected(whole.error().message);
    if (!verify_detached(signature_.signature, *whole, key_)) return std::unexpected(std::string(kFailed));
    return {};
}

}  // namespace vextral::updater
