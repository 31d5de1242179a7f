#pragma once
// The records the maker service sends and the program keeps. Decoders are
// strict: every named member is required with its JSON type; other members are
// skipped. A failed decode gives nothing and is reported by the caller as a bad
// answer, never with the decoder's own words.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vextral::maker {

struct UserInfo {
    std::int64_t user_id = 0;
    std::string username;
    std::string email;
    bool operator==(const UserInfo&) const = default;
};

// Tokens and user of a sign-in or a registration.
struct SessionGrant {
    UserInfo user_info;
    std::string access_token;
    std::string refresh_token;
    std::string token_type;
};

struct TokenPair {
    std::string access_token;
    std::string refresh_token;
    std::string token_type;
};

struct PowChallenge {
    std::string challenge_id;
    std::string nonce;
    std::uint32_t difficulty = 0;
};

struct DisclaimerInfo {
    std::int64_t id = 0;
    std::string type;
    std::string title;
    std::string content;
    std::int32_t version = 0;
};

std::optional<UserInfo> decode_user_info(const nlohmann::ordered_json& value);
std::optional<SessionGrant> decode_session_grant(const nlohmann::ordered_json& value);
std::optional<TokenPair> decode_token_pair(const nlohmann::ordered_json& value);
std::optional<PowChallenge> decode_pow_challenge(const nlohmann::ordered_json& value);
// Also accepts the array form [id, type, title, content, version].
std::optional<DisclaimerInfo> decode_disclaimer_info(const nlohmann::ordered_json& value);

// {"user_id","username","email"} in this order.
nlohmann::ordered_json to_json(const UserInfo& user);
nlohmann::ordered_json to_json(const DisclaimerInfo& disclaimer);

}  // namespace vextral::maker
