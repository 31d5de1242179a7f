#pragma once
// The client of the maker's web service: one per command call, never shared.
// Each operation sends one request (never retried, and never resent by the
// HTTP library: a request that changes something goes out as a write) and
// turns every failure into the text the user sees. Transport failures give one
// of the three network texts, so callers can tell "service unreachable" from a
// refusal.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "maker/maker_records.h"
#include "maker/maker_service_config.h"
#include "net/http_client.h"

namespace vextral::maker {

// The profile members to change; absent ones are left out of the request.
struct ProfileChanges {
    std::optional<std::string> current_password;
    std::optional<std::string> email;
    std::optional<std::string> new_password;
    std::optional<std::string> verification_code;
};

struct RegistrationForm {
    std::string username;
    std::string email;
    std::string password;
    std::string verification_code;
};

class AuthApiClient {
public:
    explicit AuthApiClient(const MakerServiceConfig& config);

    const std::string& base_url() const { return base_url_; }
    // "未配置服务地址" or "未配置签名密钥" when that setting is empty: sign-in
    // and registration name it instead of failing as an unreachable service.
    std::optional<std::string> missing_setting() const;

    [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> get_public_configs() const;
    [[nodiscard]] std::expected<SessionGrant, std::string> login(const std::string& username, const std::string& password) const;
    [[nodiscard]] std::expected<PowChallenge, std::string> get_pow_challenge() const;
    [[nodiscard]] std::expected<SessionGrant, std::string> register_account(const RegistrationForm& form,
                                                              const PowChallenge& challenge,
                                                              const std::string& answer) const;
    // Signed and with the bearer token only when `access_token` is given.
    [[nodiscard]] std::expected<void, std::string> send_code(const std::string& email, const std::string& purpose,
                                               const std::optional<std::string>& access_token) const;
    [[nodiscard]] std::expected<void, std::string> update_profile(const std::string& access_token,
                                                    const ProfileChanges& changes) const;
    [[nodiscard]] std::expected<TokenPair, std::string> refresh(const std::string& refresh_token) const;
    // Waits for the answer and drops it, whatever it was.
    void logout(const std::string& access_token) const;
    [[nodiscard]] std::expected<std::optional<DisclaimerInfo>, std::string> get_active_disclaimer(const std::string& kind) const;
    [[nodiscard]] std::expected<bool, std::string> check_disclaimer_accepted(const std::string& access_token,
                                                               std::int64_t disclaimer_id) const;
    [[nodiscard]] std::expected<void, std::string> accept_disclaimer(const std::string& access_token,
                                                       std::int64_t disclaimer_id) const;

private:
    struct Call {
        net::HttpMethod method = net::HttpMethod::Get;
        std::string path;   // the signed part
        std::string query;  // appended after "?", never signed
        std::optional<nlohmann::json> body;
        std::optional<std::string> bearer;
        bool sign = false;
    };
    // The answer, or the network text of a transport failure.
    [[nodiscard]] std::expected<net::HttpResponse, std::string> send(const Call& call) const;

    std::string base_url_;
    std::string signing_key_;
    net::HttpClient http_;
};

}  // namespace vextral::maker
