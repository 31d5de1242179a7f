/*
 * Speaks to the service through one path: an operation fills a Call, send turns it into an HTTP
 * request, and the operation judges the body that comes back. A readable envelope with a nonzero
 * code fails with the service's own message. What differs is how an unreadable or empty answer
 * counts: required_data treats it as a failure, judge_unreadable accepts an empty success, and
 * login looks for another error shape first. The members are set in the constructor and not
 * changed by the operations.
 */
#include "maker/auth_api.h"

#include <fmt/format.h>

#include "maker/api_response.h"
#include "maker/maker_messages.h"
#include "maker/signing.h"
#include "common/json_document.h"
#include "platform/logging.h"

namespace vextral::maker {
namespace {
constexpr std::string_view kTarget = "vextral::maker::auth_api";

// The name is handed to sign_request, so it has to match the verb that send puts on the request.
std::string method_name(net::HttpMethod method) {
    switch (method) {
        case net::HttpMethod::Get: return "GET";
        case net::HttpMethod::Post: return "POST";
        case net::HttpMethod::Put: return "PUT";
    }
    return "GET";
}

// Keeps A-Z a-z 0-9 - . _ ~ and encodes every other byte, so a value taken
// from outside cannot add query members of its own.
std::string percent_encode(std::string_view text) {
    std::string out;
    // Bytes are taken as unsigned because std::isalnum is undefined for negative values and a
    // signed byte would format with a minus. "a&b" becomes "a%26b", and a UTF-8 "é" becomes
    // "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// An empty text counts as blank too, since the search finds nothing in it.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// An answer without a readable envelope from a command that consults the
// status: an error status gives its text; a 2xx with an empty body is taken as
// success; any other 2xx body is not the service speaking and gives the
// bad-response text.
[[nodiscard]] std::expected<void, std::string> judge_unreadable(const net::HttpResponse& response) {
    // The status is tested before the body; otherwise a 502 with no body would pass as success.
    if (!response.is_success()) return std::unexpected(status_error_message(static_cast<std::uint16_t>(response.status)));
    if (is_blank(response.body)) return {};
    return std::unexpected(invalid_response_message());
}

// Unwraps an answer that is useless without its data. The order matters: a refusal usually has no
// data, so the code is checked before the data and the user reads the service's message instead of
// empty_text. A null data arrives here as absent and gives empty_text.
template <typename T>
[[nodiscard]] std::expected<T, std::string> required_data(const std::optional<ApiResponse<T>>& envelope, std::string empty_text) {
    if (!envelope) return std::unexpected(invalid_response_message());
    if (envelope->code != 0) return std::unexpected(envelope->message);
    if (!envelope->data) return std::unexpected(std::move(empty_text));
    return *envelope->data;
}
}  // namespace

// Trailing slashes are cut because the paths begin with one. A server_url made of slashes alone
// ends up empty and is then reported by missing_setting like an unset one.
AuthApiClient::AuthApiClient(const MakerServiceConfig& config)
    : base_url_(config.server_url),
      signing_key_(config.signing_key),
      http_(net::HttpClientOptions{.user_agent = "",
                                   .connect_timeout = config.connect_timeout,
                                   .total_timeout = config.total_timeout}) {
    while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

// The address is checked first, so it is the one named when both settings are empty.
std::optional<std::string> AuthApiClient::missing_setting() const {
    if (base_url_.empty()) return "未配置服务地址";
    if (signing_key_.empty()) return "未配置签名密钥";
    return std::nullopt;
}

// Builds and sends the request for a Call. An error here means no response came; a 4xx or 5xx is
// returned as a value, and the calling operation decides what it means.
std::expected<net::HttpResponse, std::string> AuthApiClient::send(const Call& call) const {
    net::HttpRequest request;
    request.method = call.method;
    // Every POST and PUT of the service changes something there (a session, a
    // code sent, a profile, an acceptance): on a reused connection the HTTP
    // library could send it a second time, so it goes on one of its own.
    request.writes = call.method != net::HttpMethod::Get;
    request.url = base_url_ + call.path + (call.query.empty() ? "" : "?" + call.query);
    if (call.bearer) request.headers.emplace_back("Authorization", "Bearer " + *call.bearer);
    if (call.sign) {
        // A signed call without a body is signed over an empty object. The query is not passed, so
        // a parameter that must be covered by the signature belongs in the body or path.
        auto parts = sign_request(method_name(call.method), call.path, call.body.value_or(nlohmann::json::object()),
                                  signing_key_);
        for (auto& header : parts.headers) request.headers.push_back(std::move(header));
        // Sends the body text that sign_request returned. Dumping call.body again here could give
        // bytes that differ from the signed ones.
        request.body = std::move(parts.body);
    } else if (call.body) {
        request.headers.emplace_back("Content-Type", "application/json");
        // With the default handler dump throws on text that is not valid UTF-8; replace puts
        // U+FFFD in its place, so odd user input cannot end the call with an exception.
        request.body = call.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    auto response = http_.send(request);
    if (!response) return std::unexpected(network_error_message(response.error()));
    return std::move(*response);
}

std::expected<nlohmann::ordered_json, std::string> AuthApiClient::get_public_configs() const {
    auto response = send({.path = "/api/v1/config/public", .sign = true});
    if (!response) return std::unexpected(response.error());
    auto envelope = read_api_response(response->body);
    if (!envelope) return std::unexpected(invalid_response_message());
    if (envelope->code != 0) return std::unexpected(envelope->message);
    // Success without data becomes an empty object, so a caller sees "no settings" and not an
    // error.
    return envelope->data.value_or(nlohmann::ordered_json::object());
}

std::expected<SessionGrant, std::string> AuthApiClient::login(const std::string& username,
                                                              const std::string& password) const {
    if (auto missing = missing_setting()) return std::unexpected(*missing);
    auto response = send({.method = net::HttpMethod::Post,
                          .path = "/api/v1/auth/login",
                          .body = nlohmann::json{{"username", username}, {"password", password}}});
    if (!response) return std::unexpected(response.error());
    auto envelope = read_api_response(response->body);
    if (!envelope) {
        // The service's framework refuses some requests as {"detail": "..."}.
        auto other = common::parse_json_refusing_repeats(response->body);
        // The type is checked before get, which would throw on a detail that is a list or an
        // object. Such a body falls through to the status text.
        if (other && other->is_object() && other->contains("detail") && (*other)["detail"].is_string()) {
            return std::unexpected((*other)["detail"].get<std::string>());
        }
        return std::unexpected(status_error_message(static_cast<std::uint16_t>(response->status)));
    }
    if (envelope->code != 0) return std::unexpected(envelope->message);
    // Missing data and data that does not decode end the same way: a login counts as done when
    // there is a usable grant.
    auto grant = envelope->data ? decode_session_grant(*envelope->data) : std::nullopt;
    if (!grant) return std::unexpected(invalid_response_message());
    return std::move(*grant);
}

std::expected<PowChallenge, std::string> AuthApiClient::get_pow_challenge() const {
    if (auto missing = missing_setting()) return std::unexpected(*missing);
    auto response = send({.path = "/api/v1/auth/pow-challenge"});
    if (!response) return std::unexpected(response.error());
    return required_data(read_api_response_as<PowChallenge>(response->body, decode_pow_challenge), "PoW挑战为空");
}

// The challenge must be the one the answer was worked out for, since its id travels with the
// answer in pow_solution. The answer is sent as given, without a check here.
std::expected<SessionGrant, std::string> AuthApiClient::register_account(const RegistrationForm& form,
                                                                         const PowChallenge& challenge,
                                                                         const std::string& answer) const {
    nlohmann::json body = {{"email", form.email},
                           {"password", form.password},
                           {"pow_solution", {{"answer", answer}, {"challenge_id", challenge.challenge_id}}},
                           {"username", form.username},
                           {"verification_code", form.verification_code}};
    auto response = send({.method = net::HttpMethod::Post, .path = "/api/v1/auth/register", .body = std::move(body)});
    if (!response) return std::unexpected(response.error());
    return required_data(read_api_response_as<SessionGrant>(response->body, decode_session_grant),
                         "注册失败: 空响应");
}

std::expected<void, std::string> AuthApiClient::send_code(const std::string& email, const std::string& purpose,
                                                          const std::optional<std::string>& access_token) const {
    if (auto missing = missing_setting()) return std::unexpected(*missing);
    auto response = send({.method = net::HttpMethod::Post,
                          .path = "/api/v1/auth/send-code",
                          .body = nlohmann::json{{"email", email}, {"purpose", purpose}},
                          .bearer = access_token,
                          .sign = access_token.has_value()});
    if (!response) return std::unexpected(response.error());
    auto envelope = read_api_response(response->body);
    // An empty 2xx body is a success here, so a caller must not expect an envelope behind every
    // sent code.
    if (!envelope) return judge_unreadable(*response);
    if (envelope->code != 0) return std::unexpected(envelope->message);
    return {};
}

std::expected<void, std::string> AuthApiClient::update_profile(const std::string& access_token,
                                                               const ProfileChanges& changes) const {
    // Begins as an explicit object because a default json value is null: with no change set, the
    // body is {} and not null.
    nlohmann::json body = nlohmann::json::object();
    if (changes.current_password) body["current_password"] = *changes.current_password;
    if (changes.email) body["email"] = *changes.email;
    if (changes.new_password) body["new_password"] = *changes.new_password;
    if (changes.verification_code) body["verification_code"] = *changes.verification_code;
    // The two log lines carry the step and the status. Keep the body out of them, as it can hold
    // both passwords and the verification code.
    logging::info(kTarget, "update_profile: 发送请求");
    auto response = send(
        {.method = net::HttpMethod::Put, .path = "/api/v1/auth/profile", .body = std::move(body), .bearer = access_token, .sign = true});
    if (!response) return std::unexpected(response.error());
    logging::info(kTarget, "update_profile: 收到响应 status={}", response->status);
    auto envelope = read_api_response(response->body);
    if (!envelope) return judge_unreadable(*response);
    // An empty message would leave the user with a blank error, so a general text stands in for
    // it.
    if (envelope->code != 0) return std::unexpected(envelope->message.empty() ? "修改失败" : envelope->message);
    return {};
}

// The refresh token in the body is the sole credential: the call has no bearer and is not signed,
// so it does not depend on an access token that may have expired.
std::expected<TokenPair, std::string> AuthApiClient::refresh(const std::string& refresh_token) const {
    auto response = send({.method = net::HttpMethod::Post,
                          .path = "/api/v1/auth/refresh",
                          .body = nlohmann::json{{"refresh_token", refresh_token}}});
    if (!response) return std::unexpected(response.error());
    return required_data(read_api_response_as<TokenPair>(response->body, decode_token_pair), "刷新失败: 空响应");
}

// The cast drops a result marked nodiscard on purpose. Callers learn nothing of a failure, so
// returning is no proof that the service ended the session, and the call can block for as long as
// send does.
void AuthApiClient::logout(const std::string& access_token) const {
    (void)send({.method = net::HttpMethod::Post,
                .path = "/api/v1/auth/logout",
                .body = nlohmann::json::object(),
                .bearer = access_token,
                .sign = true});
}

// Three results to tell apart: an error text, a value holding the disclaimer, and a value holding
// nothing when the service answers code 0 without data.
std::expected<std::optional<DisclaimerInfo>, std::string> AuthApiClient::get_active_disclaimer(
    const std::string& kind) const {
    auto response = send({.path = "/api/v1/disclaimers/active", .query = "type=" + percent_encode(kind)});
    if (!response) return std::unexpected(response.error());
    auto envelope = read_api_response_as<DisclaimerInfo>(response->body, decode_disclaimer_info);
    if (!envelope) return std::unexpected(invalid_response_message());
    if (envelope->code != 0) return std::unexpected(envelope->message);
    return envelope->data;
}

std::expected<bool, std::string> AuthApiClient::check_disclaimer_accepted(const std::string& access_token,
                                                                          std::int64_t disclaimer_id) const {
    auto response = send({.path = "/api/v1/disclaimers/check-acceptance",
                          .query = fmt::format("disclaimer_id={}", disclaimer_id),
                          .bearer = access_token,
                          .sign = true});
    if (!response) return std::unexpected(response.error());
    auto envelope = read_api_response(response->body);
    if (!envelope) return std::unexpected(invalid_response_message());
    if (envelope->code != 0) return std::unexpected(envelope->message);
    if (!envelope->data || !envelope->data->is_object()) return false;
    auto accepted = envelope->data->find("accepted");
    // Only a JSON true counts as accepted. A missing member, 1 or "true" gives false, so doubt
    // leads to "not accepted" and not to an error.
    return accepted != envelope->data->end() && accepted->is_boolean() && accepted->get<bool>();
}

// Unlike send_code and update_profile, an empty 2xx is an error here: acceptance is reported on an
// explicit code 0.
std::expected<void, std::string> AuthApiClient::accept_disclaimer(const std::string& access_token,
                                                                  std::int64_t disclaimer_id) const {
    auto response = send({.method = net::HttpMethod::Post,
                          .path = "/api/v1/disclaimers/accept",
                          .body = nlohmann::json{{"disclaimer_id", disclaimer_id}},
                          .bearer = access_token,
                          .sign = true});
    if (!response) return std::unexpected(response.error());
    auto envelope = read_api_response(response->body);
    if (!envelope) return std::unexpected(invalid_response_message());
    if (envelope->code != 0) return std::unexpected(envelope->message);
    return {};
}

}  // namespace vextral::maker
