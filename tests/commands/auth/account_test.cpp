/*
 * Checks the commands for sending codes, changing the profile and accepting the disclaimer against
 * a fake auth service. Most tests set the sign-in state, call a command by name, and then compare
 * its answer with the requests the fake recorded. Several cases show which checks the program
 * makes itself, before any request, and which refusals come from the service.
 */
#include <gtest/gtest.h>

#include "commands/auth/auth_command_fixture.h"
#include "maker/auth_api.h"

using namespace vextral;
using vextral::testing::AuthCommandTest;
using vextral::testing::ScriptedAnswer;

TEST_F(AuthCommandTest, SendCodeForms) {
    ASSERT_TRUE(register_user("gina", "gina@example.com", "pw").ok);
    // Registering also signs the user in. The token is copied because the loop clears and restores
    // it in the state.
    auto token = *state_->access_token();
    // account_form says whether the request carries the token and signature. That takes both a
    // signed-in user and one of the two change purposes, compared with case: Change_email is sent
    // plain.
    struct Case {
        std::string purpose;
        bool signed_in;
        bool account_form;
    } cases[] = {
        {"register", true, false},
        {"change_email", true, true},
        {"change_password", true, true},
        {"Change_email", true, false},
        {"change_email", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.purpose + (c.signed_in ? " signed in" : " signed out"));
        state_->set_access_token(c.signed_in ? std::optional(token) : std::nullopt);
        // The number of requests so far is also the index of the one this case is about to add.
        auto before = fake_.requests_to("/api/v1/auth/send-code").size();
        auto answer = call("auth_send_code", {{"email", "gina@example.com"}, {"purpose", c.purpose}});
        ASSERT_TRUE(answer.ok) << answer.value;
        EXPECT_TRUE(answer.value.is_null());
        auto request = fake_.requests_to("/api/v1/auth/send-code").at(before);
        EXPECT_EQ(request.body, R"({"email":"gina@example.com","purpose":")" + c.purpose + "\"}");
        EXPECT_EQ(request.header("content-type"), "application/json");
        // The token and the three signature headers go together: a request has all four or none.
        EXPECT_EQ(request.has_header("authorization"), c.account_form);
        EXPECT_EQ(request.has_header("x-sign"), c.account_form);
        EXPECT_EQ(request.has_header("x-timestamp"), c.account_form);
        EXPECT_EQ(request.has_header("x-nonce"), c.account_form);
    }
    // The fake checks the signatures it receives, so this also covers the content of the headers,
    // not just their presence.
    EXPECT_EQ(fake_.signature_failures(), 0u);
}

TEST_F(AuthCommandTest, SendCodeRefusesAMalformedAddressWithoutAskingTheService) {
    // A domain needs no dot, so x@localhost passes, but an underscore or an empty part between two
    // dots is refused. An empty address passes for change_password.
    struct Case {
        std::string email;
        std::string purpose;
        bool sent;
    } cases[] = {
        {"bad-email", "register", false},
        {"a@", "register", false},
        {"@example.com", "register", false},
        {"a b@example.com", "register", false},
        {"a@exa_mple.com", "register", false},
        {"a@example..com", "change_email", false},
        {"a@example.com", "register", true},
        {"a.b+c@mail.example.cn", "register", true},
        {"x@localhost", "register", true},
        {"", "change_password", true},  // the service uses the account's own address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        auto before = fake_.requests_to("/api/v1/auth/send-code").size();
        auto answer = call("auth_send_code", {{"email", c.email}, {"purpose", c.purpose}});
        EXPECT_EQ(answer.ok, c.sent) << answer.value;
        if (!c.sent) EXPECT_EQ(answer.error(), "请输入有效的邮箱地址");
        // Counting requests shows that a refused address never reached the service.
        EXPECT_EQ(fake_.requests_to("/api/v1/auth/send-code").size() - before, c.sent ? 1u : 0u);
    }
    // Past the program's check, the service's own refusal is what the user reads.
    auto refused = maker::AuthApiClient(state_->config()).send_code("bad-email", "register", std::nullopt);
    // The client is called directly here, without the command's address check. The two refusals
    // have different texts, which tells who refused.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "邮箱格式不正确");
}

TEST_F(AuthCommandTest, AnswersWithoutEnvelope) {
    // Without a token the profile command would stop at its sign-in check and never see the
    // scripted replies.
    state_->set_access_token("t");
    // One reply is given to both commands. The code in the body outranks the HTTP status: a 500
    // with code 0 succeeds. An empty body falls back to the status, so 200 succeeds and 429 gives
    // the rate-limit text.
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        bool ok;
        // The texts differ only for a failure with an empty message: sending a code passes the
        // empty text on, while the profile change puts its own text in place.
        std::string send_code_error, profile_error;
    } cases[] = {
        {"empty 200", {200, ""}, true, "", ""},
        {"HTML 200", {200, "<html>captive portal</html>", "text/html"}, false, "服务器响应异常，请稍后重试",
         "服务器响应异常，请稍后重试"},
        {"empty 429", {429, ""}, false, "请求过于频繁，请稍后重试", "请求过于频繁，请稍后重试"},
        {"500 with code 0", {500, R"({"code":0,"message":"ok"})"}, true, "", ""},
        {"code 1, empty message", {200, R"({"code":1,"message":""})"}, false, "", "修改失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script("/api/v1/auth/send-code", c.answer);
        fake_.script("/api/v1/auth/profile", c.answer);
        auto sent = call("auth_send_code", {{"email", "x@example.com"}, {"purpose", "register"}});
        auto updated = call("auth_update_profile", {{"newPassword", "n"}, {"verificationCode", "1"}});
        EXPECT_EQ(sent.ok, c.ok) << sent.value;
        EXPECT_EQ(updated.ok, c.ok) << updated.value;
        if (!c.ok) {
            EXPECT_EQ(sent.error(), c.send_code_error);
            EXPECT_EQ(updated.error(), c.profile_error);
        }
    }
}

TEST_F(AuthCommandTest, ProfileChange) {
    ASSERT_TRUE(register_user("hank", "hank@example.com", "old-pw").ok);
    // A new password with neither the current one nor a code is refused.
    EXPECT_EQ(call("auth_update_profile", {{"newPassword", "x"}}).error(), "当前密码错误");

    ASSERT_TRUE(call("auth_send_code", {{"email", "hank@new.example.com"}, {"purpose", "change_email"}}).ok);
    // The fake keeps the codes it sends, and the last one belongs to the call just made.
    auto code = fake_.sent_codes().back().code;
    auto answer = call("auth_update_profile", {{"email", "hank@new.example.com"},
                                               {"currentPassword", "old-pw"},
                                               {"newPassword", "new-pw"},
                                               {"verificationCode", code}});
    ASSERT_TRUE(answer.ok) << answer.value;
    auto request = fake_.requests_to("/api/v1/auth/profile").back();
    EXPECT_EQ(request.method, "PUT");
    // The camelCase arguments become snake_case members in alphabetical order, whatever order the
    // caller used.
    EXPECT_EQ(request.body, R"({"current_password":"old-pw","email":"hank@new.example.com","new_password":"new-pw",)"
                            R"("verification_code":")" + code + "\"}");
    EXPECT_EQ(fake_.email_of("hank"), "hank@new.example.com");
    // In memory only; the cached row keeps the old address.
    EXPECT_EQ(state_->user()->email, "hank@new.example.com");
    EXPECT_NE(vextral::testing::query_text(folder_.database, "SELECT user_json FROM auth_cache").find("hank@example.com"),
              std::string::npos);
    EXPECT_EQ(fake_.signature_failures(), 0u);

    // Only the given members are sent; null counts as not given.
    fake_.script("/api/v1/auth/profile", {200, R"({"code":0,"message":"ok"})"});
    // The reply is scripted, so the code 1 need not be one that was really sent.
    ASSERT_TRUE(call("auth_update_profile", {{"newPassword", "n"}, {"verificationCode", "1"}, {"email", nullptr}}).ok);
    EXPECT_EQ(fake_.requests_to("/api/v1/auth/profile").back().body, R"({"new_password":"n","verification_code":"1"})");
}

TEST_F(AuthCommandTest, ProfileNeedsASignedInUser) {
    EXPECT_EQ(call("auth_update_profile", {{"newPassword", "n"}}).error(), "未登录");
    EXPECT_EQ(call("check_disclaimer_accepted", {{"disclaimerId", 1}}).error(), "未登录");
    EXPECT_EQ(call("accept_disclaimer", {{"disclaimerId", 1}}).error(), "未登录");
    // No user was registered in this test, so an empty list proves that all three commands refuse
    // before they send anything.
    EXPECT_TRUE(fake_.requests().empty());
}
