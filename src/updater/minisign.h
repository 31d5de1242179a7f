#pragma once
// Checks an update package against the build's minisign public key, before
// anything of it is unpacked. The key is the base64 of minisign's two-line
// public-key file; the signature the base64 of its four-line signature file.
// Both signature kinds are accepted: "ED" (Ed25519 over the BLAKE2b-512 of
// the file, hashed while it downloads) and the legacy "Ed" (over the file
// itself). The key id must match, and the global signature must cover the
// signature and its trusted comment.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vextral::updater {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = true;
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file);
[[nodiscard]] std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file);

// One package's check: built from the key and the signature (key id and
// global signature are checked here), fed every byte as it arrives, then asked
// about the whole file.
class MinisignCheck {
public:
    [[nodiscard]] static std::expected<MinisignCheck, std::string> start(std::string_view public_key, std::string_view signature);
    MinisignCheck(MinisignCheck&&) noexcept;
    MinisignCheck& operator=(MinisignCheck&&) noexcept;
    ~MinisignCheck();

    void update(std::string_view bytes);
    // `file` holds every byte given to update(); a legacy signature reads it again.
    [[nodiscard]] std::expected<void, std::string> finish(const std::filesystem::path& file);

private:
    MinisignCheck(MinisignPublicKey key, MinisignSignature signature);
    struct Hash;
    MinisignPublicKey key_;
    MinisignSignature signature_;
    std::unique_ptr<Hash> hash_;
};

}  // namespace vextral::updater
