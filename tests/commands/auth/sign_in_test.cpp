/*
 * Pins down the text a caller sees when login, registration or sending a code fails, and that a
 * failed sign-in leaves no access token. Most cases script the reply of one route and run the
 * command, tying each shape of reply to an exact text. Registration takes two requests, first for
 * a challenge and then to register, and a failure of the first must prevent the second. Missing
 * settings and arguments are caught before a request goes out, which the fake's empty record
 * shows.
 */
#include <gtest/gtest.h>

#include "commands/auth/auth_command_fixture.h"

using namespace vextral;
using vextral::testing::AuthCommandTest;
using vextral::testing::ScriptedAnswer;

namespace {
// A complete grant, used as the data of an envelope. All its parts are needed: the case without
// token_type is refused.
const std::string kGrant =
    R"({"user_info":{"user_id":5,"username":"u","email":"e"},"access_token":"a","refresh_token":"r","token_type":"bearer"})";
}

TEST_F(AuthCommandTest, LoginAnswers) {
    // Login also understands replies without an envelope: a detail text is shown as it is, a
    // detail of another type gives the status number, as in 请求失败(422), and an empty 503 gives a
    // fixed text. An envelope outweighs the status: 400 with an empty message gives an empty
    // error, and 500 with code 0 signs in.
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        bool ok;
        std::string error;
    } cases[] = {
        {"detail text", {401, R"({"detail":"用户名或密码错误"})"}, false, "用户名或密码错误"},
        {"detail not a text", {422, R"({"detail":[{"loc":["body"]}]})"}, false, "请求失败(422)"},
        {"foreign 2xx body", {200, "<html>portal</html>", "text/html"}, false, "请求失败(200)"},
        {"empty 503", {503, ""}, false, "服务器异常，请稍后重试"},
        {"envelope refusal, empty message", {400, R"({"code":3,"message":""})"}, false, ""},
        {"code 0 and null data", {200, R"({"code":0,"message":"ok","data":null})"}, false, "服务器响应异常，请稍后重试"},
        {"data without token_type",
         {200, R"({"code":0,"message":"ok","data":{"user_info":{"user_id":5,"username":"u","email":"e"},"access_token":"a","refresh_token":"r"}})"},
         false, "服务器响应异常，请稍后重试"},
        {"500 with a good envelope", {500, R"({"code":0,"message":"ok","data":)" + kGrant + "}"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script("/api/v1/auth/login", c.answer);
        // Each case starts signed out, so a token found afterwards comes from its own reply.
        state_->set_access_token(std::nullopt);
        auto answer = call("auth_login", {{"username", "u"}, {"password", "p"}});
        EXPECT_EQ(answer.ok, c.ok) << answer.value;
        if (c.ok) {
            EXPECT_EQ(answer.value.dump(), R"({"user":{"user_id":5,"username":"u","email":"e"}})");
            EXPECT_EQ(state_->access_token(), "a");
        } else {
            EXPECT_EQ(answer.error(), c.error);
            EXPECT_EQ(state_->access_token(), std::nullopt);
        }
    }
}

// A missing setting is named, rather than passing for an unreachable service.
TEST_F(AuthCommandTest, SignInAndRegistrationNameAMissingSetting) {
    // The address is checked before the key: with both missing, the second case names the address.
    struct Case {
        std::string url, key, error;
    } cases[] = {
        {"", vextral::testing::kTestSigningKey, "未配置服务地址"},
        {"", "", "未配置服务地址"},
        {fake_.url(), "", "未配置签名密钥"},
    };
    // Complete arguments, so the argument check passes and the missing setting is the only cause
    // of the error.
    const nlohmann::json registration = {
        {"username", "u"}, {"email", "e@example.com"}, {"password", "p"}, {"verificationCode", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error + " " + c.url);
        use_state(folder_.state(c.url, c.key));
        EXPECT_EQ(call("auth_login", {{"username", "u"}, {"password", "p"}}).error(), c.error);
        EXPECT_EQ(call("auth_register", registration).error(), c.error);
        EXPECT_EQ(call("auth_send_code", {{"email", "e@example.com"}, {"purpose", "register"}}).error(), c.error);
    }
    // Covers all nine calls of the loop. In the third case the address is the fake's own, so a
    // request sent without a key would show up here.
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(AuthCommandTest, LoginArgumentsAreChecked) {
    auto answer = call("auth_login", {{"username", "u"}});
    // Comes from the check of the arguments, before the service is contacted, and names both the
    // argument and the command.
    EXPECT_EQ(answer.error(), "invalid args `password` for command `auth_login`: command auth_login missing required key password");
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(AuthCommandTest, RegistrationChallengeFailures) {
    // A difficulty has two ways to fail: -1 makes the reply unreadable and gives the general text,
    // while 257 is read correctly and then refused as too high, with the number in the text.
    struct Case {
        std::string name;
        ScriptedAnswer challenge;
        std::string error;
    } cases[] = {
        {"no data", {200, R"({"code":0,"message":"ok"})"}, "PoW挑战为空"},
        {"refused", {429, R"({"code":429,"message":"请求过于频繁"})"}, "请求过于频繁"},
        {"negative difficulty", {200, R"({"code":0,"message":"ok","data":{"challenge_id":"c","nonce":"n","difficulty":-1}})"},
         "服务器响应异常，请稍后重试"},
        {"impossible difficulty",
         {200, R"({"code":0,"message":"ok","data":{"challenge_id":"c","nonce":"n","difficulty":257}})"},
         "PoW难度过高(257)，无法完成注册"},
        {"HTML", {400, "<html></html>", "text/html"}, "服务器响应异常，请稍后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script("/api/v1/auth/pow-challenge", c.challenge);
        auto answer = call("auth_register",
                           {{"username", "n"}, {"email", "n@example.com"}, {"password", "p"}, {"verificationCode", "1"}});
        EXPECT_EQ(answer.error(), c.error);
    }
    // All five cases end at the challenge, so the second request must never have been sent.
    EXPECT_TRUE(fake_.requests_to("/api/v1/auth/register").empty());
}

TEST_F(AuthCommandTest, RegistrationAnswers) {
    // The challenge is not scripted here, so the fake supplies one and the client gets as far as
    // registering. Registration does not read detail as login does: a 400 with a detail text gives
    // the general text.
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        std::string error;
    } cases[] = {
        {"null data", {200, R"({"code":0,"message":"ok","data":null})"}, "注册失败: 空响应"},
        {"400 without envelope", {400, R"({"detail":"bad"})"}, "服务器响应异常，请稍后重试"},
        {"refusal", {200, R"({"code":1,"message":"验证码错误"})"}, "验证码错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script("/api/v1/auth/register", c.answer);
        auto answer = call("auth_register",
                           {{"username", "n"}, {"email", "n@example.com"}, {"password", "p"}, {"verificationCode", "1"}});
        EXPECT_EQ(answer.error(), c.error);
        // Also holds for the 200 replies, so a good status alone does not sign anyone in.
        EXPECT_EQ(state_->access_token(), std::nullopt);
    }
    // Each attempt fetched a fresh challenge.
    EXPECT_EQ(fake_.requests_to("/api/v1/auth/pow-challenge").size(), 3u);
}

TEST_F(AuthCommandTest, WrongCodeIsRefusedByTheService) {
    ASSERT_TRUE(call("auth_send_code", {{"email", "f@example.com"}, {"purpose", "register"}}).ok);
    // Nothing is scripted: the fake itself compares "x" with the code it sent, and its refusal
    // reaches the caller.
    auto answer = call("auth_register",
                       {{"username", "f"}, {"email", "f@example.com"}, {"password", "p"}, {"verificationCode", "x"}});
    EXPECT_EQ(answer.error(), "验证码错误或已过期");
}
