/*
 * Turns JSON values from the service into records, and users and disclaimers back into JSON. Each
 * decoder reads its members into optionals, tests them together and only then moves the values
 * out, so a caller gets a complete record or nothing. The written forms use the member names the
 * decoders read, so they can be decoded again.
 */
#include "maker/maker_records.h"

#include "maker/json_fields.h"

namespace vextral::maker {

std::optional<UserInfo> decode_user_info(const nlohmann::ordered_json& value) {
    auto id = i64_field(value, "user_id");
    auto username = text_field(value, "username");
    auto email = text_field(value, "email");
    // The dereferences below depend on this test, because an empty optional must not be
    // dereferenced.
    if (!id || !username || !email) return std::nullopt;
    return UserInfo{*id, std::move(*username), std::move(*email)};
}

std::optional<SessionGrant> decode_session_grant(const nlohmann::ordered_json& value) {
    // at() throws when the value is no object or lacks the member, so both cases are ruled out
    // before it. The text reads need no such guard.
    if (!value.is_object() || !value.contains("user_info")) return std::nullopt;
    auto user = decode_user_info(value.at("user_info"));
    auto access = text_field(value, "access_token");
    auto refresh = text_field(value, "refresh_token");
    auto type = text_field(value, "token_type");
    if (!user || !access || !refresh || !type) return std::nullopt;
    return SessionGrant{std::move(*user), std::move(*access), std::move(*refresh), std::move(*type)};
}

// Reads the same three token members as a session grant but asks for no user, so the JSON of a
// grant decodes here too.
std::optional<TokenPair> decode_token_pair(const nlohmann::ordered_json& value) {
    auto access = text_field(value, "access_token");
    auto refresh = text_field(value, "refresh_token");
    auto type = text_field(value, "token_type");
    if (!access || !refresh || !type) return std::nullopt;
    return TokenPair{std::move(*access), std::move(*refresh), std::move(*type)};
}

std::optional<PowChallenge> decode_pow_challenge(const nlohmann::ordered_json& value) {
    auto id = text_field(value, "challenge_id");
    auto nonce = text_field(value, "nonce");
    // A negative difficulty or one above 4294967295 fails here; solve_pow_challenge applies its
    // own lower cap to what passes.
    auto difficulty = u32_field(value, "difficulty");
    if (!id || !nonce || !difficulty) return std::nullopt;
    return PowChallenge{std::move(*id), std::move(*nonce), *difficulty};
}

std::optional<DisclaimerInfo> decode_disclaimer_info(const nlohmann::ordered_json& value) {
    if (value.is_array()) {
        if (value.size() != 5) return std::nullopt;
        // Names the five positions and decodes the result as an object, so both forms obey the
        // same type rules. Each inner pair starts with a string, which makes the library build an
        // object and not an array of arrays; the call therefore recurses only once.
        nlohmann::ordered_json object = {{"id", value[0]},      {"type", value[1]},   {"title", value[2]},
                                         {"content", value[3]}, {"version", value[4]}};
        return decode_disclaimer_info(object);
    }
    auto id = i64_field(value, "id");
    auto type = text_field(value, "type");
    auto title = text_field(value, "title");
    auto content = text_field(value, "content");
    auto version = i32_field(value, "version");
    if (!id || !type || !title || !content || !version) return std::nullopt;
    return DisclaimerInfo{*id, std::move(*type), std::move(*title), std::move(*content), *version};
}

nlohmann::ordered_json to_json(const UserInfo& user) {
    return {{"user_id", user.user_id}, {"username", user.username}, {"email", user.email}};
}

nlohmann::ordered_json to_json(const DisclaimerInfo& d) {
    return {{"id", d.id}, {"type", d.type}, {"title", d.title}, {"content", d.content}, {"version", d.version}};
}

}  // namespace vextral::maker
