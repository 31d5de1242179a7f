/*
 * Takes sessions through their life: registration, check, refresh, logout, a new sign-in, a
 * restart and a start without the service. A restart is a second state over the fixture's folder,
 * filled by restore_auth_state and then put behind the commands with use_state. The tests compare
 * the client state, the stored credentials and user row, and the fake's record of requests and
 * valid tokens. Refresh has the most outcomes, so it gets a table of replies and, for a logout
 * that overtakes it, a stalled fake.
 */
#include <gtest/gtest.h>

#include "commands/auth/auth_command_fixture.h"
#include "commands/auth/auth_persistence.h"
#include "commands/auth/keychain.h"

using namespace vextral;
using vextral::testing::AuthCommandTest;

namespace {
nlohmann::ordered_json user_json(std::int64_t id, const std::string& name, const std::string& email) {
    return {{"user_id", id}, {"username", name}, {"email", email}};
}
}  // namespace

TEST_F(AuthCommandTest, RegisterSignOutSignInAndRestart) {
    // Set before registering, because auth_register fetches its challenge from the fake.
    fake_.set_pow_difficulty(10);
    auto registered = register_user("alice", "alice@example.com", "secret-1");
    ASSERT_TRUE(registered.ok) << registered.value;
    auto id = registered.value["user"]["user_id"].get<std::int64_t>();
    // The whole object is compared: the caller gets the user alone, and the tokens stay in the
    // state.
    EXPECT_EQ(registered.value, (nlohmann::ordered_json{{"user", user_json(id, "alice", "alice@example.com")}}));
    EXPECT_EQ(call("auth_check").value, true);

    // Members in ascending order, exactly as digested and sent.
    auto reg = fake_.requests_to("/api/v1/auth/register").at(0);
    // Plain json would sort the keys while parsing and hide the order that was really sent.
    auto body = nlohmann::ordered_json::parse(reg.body);
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"email", "password", "pow_solution", "username", "verification_code"}));
    // Equal positions mean that the first pow_solution in the body is directly followed by an
    // object starting with a text answer.
    EXPECT_EQ(reg.body.find(R"("pow_solution":{"answer":")"), reg.body.find("\"pow_solution\""));
    // Registration goes out without this header, and the fake still counts no signature failure at
    // the end of the test.
    EXPECT_FALSE(reg.has_header("x-sign"));
    EXPECT_FALSE(reg.has_header("authorization"));

    // Copied now because the logout clears it; the copy is checked against the logout header and
    // against the fake's valid tokens.
    auto access = *state_->access_token();
    EXPECT_TRUE(call("auth_logout").ok);
    auto logout = fake_.requests_to("/api/v1/auth/logout").at(0);
    EXPECT_EQ(logout.body, "{}");
    EXPECT_EQ(logout.header("authorization"), "Bearer " + access);
    EXPECT_FALSE(fake_.access_token_valid(access));
    EXPECT_EQ(call("auth_check").value, false);

    auto login = call("auth_login", {{"username", "alice"}, {"password", "secret-1"}});
    ASSERT_TRUE(login.ok) << login.value;
    EXPECT_EQ(fake_.requests_to("/api/v1/auth/login").at(0).body, R"({"password":"secret-1","username":"alice"})");

    // The next start of the program is still signed in, with the same user.
    auto next_run = folder_.state(fake_.url(), vextral::testing::kTestSigningKey);
    commands::auth::restore_auth_state(*next_run);
    use_state(next_run);
    EXPECT_EQ(call("auth_check").value, true);
    // Uses the refresh token that came from the store, so the restored pair is proven to work and
    // not just to be present.
    auto refreshed = call("auth_refresh_session");
    ASSERT_TRUE(refreshed.ok) << refreshed.value;
    EXPECT_EQ(refreshed.value["user"]["username"], "alice");
    EXPECT_TRUE(fake_.access_token_valid(*next_run->access_token()));
    EXPECT_EQ(fake_.signature_failures(), 0u);
}

TEST_F(AuthCommandTest, OfflineStartWithCachedUser) {
    ASSERT_TRUE(register_user("bob", "bob@example.com", "pw").ok);
    // The URL handed to the next state stays the same, but nothing answers there any more.
    fake_.stop();

    auto next_run = folder_.state(fake_.url(), vextral::testing::kTestSigningKey);
    commands::auth::restore_auth_state(*next_run);
    use_state(next_run);
    EXPECT_EQ(call("auth_check").value, true);
    auto refreshed = call("auth_refresh_session");
    // An unreachable service still counts as success when a user is held, and the held user is the
    // answer.
    ASSERT_TRUE(refreshed.ok) << refreshed.value;
    EXPECT_EQ(refreshed.value["user"]["username"], "bob");
    // The old tokens stay for when the service is back.
    EXPECT_TRUE(next_run->access_token().has_value());
}

TEST_F(AuthCommandTest, RefreshAnswers) {
    // Only an unreachable service falls back to the held user; once a reply has arrived, a refusal
    // or an unreadable body is an error even with a user held. The status does not decide: 200
    // with code 40101 fails, while 500 with code 0 and a full pair succeeds. The NETWORK: prefix
    // sets the unreachable case apart from replies that arrived.
    struct Case {
        std::string name;
        std::optional<vextral::testing::ScriptedAnswer> script;
        bool service_down, user_held;
        bool ok;
        std::string error;
    } cases[] = {
        {"unreachable, no user", std::nullopt, true, false, false, "NETWORK:网络连接失败，请检查网络或稍后重试"},
        {"unreachable, user", std::nullopt, true, true, true, ""},
        {"HTML error page", vextral::testing::ScriptedAnswer{502, "<html>bad gateway</html>", "text/html"}, false, true, false,
         "服务器响应异常，请稍后重试"},
        {"refusal in an envelope", vextral::testing::ScriptedAnswer{200, R"({"code":40101,"message":"刷新令牌已过期"})"}, false,
         true, false, "刷新令牌已过期"},
        {"no data", vextral::testing::ScriptedAnswer{200, R"({"code":0,"message":"ok"})"}, false, true, false,
         "刷新失败: 空响应"},
        {"pair without token_type", vextral::testing::ScriptedAnswer{200,
                                   R"({"code":0,"message":"ok","data":{"access_token":"a","refresh_token":"r"}})"},
         false, true, false, "服务器响应异常，请稍后重试"},
        {"error status, good envelope", vextral::testing::ScriptedAnswer{500,
                                       R"({"code":0,"message":"ok","data":{"access_token":"a2","refresh_token":"r2","token_type":"bearer"}})"},
         false, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes any script an earlier case left behind.
        fake_.clear_scripts();
        if (c.script) fake_.script("/api/v1/auth/refresh", *c.script);
        auto url = c.service_down ? "http://127.0.0.1:1" : fake_.url();
        vextral::testing::AuthFolder folder;
        use_state(folder.state(url, vextral::testing::kTestSigningKey));
        // The tokens are set directly, without a sign-in, so the fake never issued them; this is
        // why the cases that reach it script their reply.
        state_->set_access_token("old-access");
        state_->set_refresh_token("old-refresh");
        if (c.user_held) state_->set_user(maker::UserInfo{7, "carol", "c@example.com"});

        auto answer = call("auth_refresh_session");
        EXPECT_EQ(answer.ok, c.ok) << answer.value;
        if (!c.ok) {
            EXPECT_EQ(answer.error(), c.error);
            EXPECT_EQ(state_->access_token(), "old-access");  // a failure changes nothing
        } else {
            EXPECT_EQ(answer.value["user"]["username"], "carol");
        }
    }
}

TEST_F(AuthCommandTest, RefreshWithoutTokenSendsNothing) {
    // The fixture's first state holds no refresh token, and this is noticed before a request is
    // sent.
    auto answer = call("auth_refresh_session");
    EXPECT_EQ(answer.error(), "未登录");
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(AuthCommandTest, SilentServiceEndsAsNetworkFailure) {
    fake_.stall("/api/v1/auth/refresh");
    use_state(impatient_state(fake_.url()));
    state_->set_refresh_token("r");
    // The 500 ms limit of the impatient state ends the wait, and running out of time gets the same
    // text as a refused connection. No user is held, as that would turn this into a success.
    EXPECT_EQ(call("auth_refresh_session").error(), "NETWORK:网络连接失败，请检查网络或稍后重试");
    // Ends the wait inside the fake before the fixture is taken down.
    fake_.release_stalls();
}

TEST_F(AuthCommandTest, RefreshFinishingAfterSignOutDoesNotSignBackIn) {
    ASSERT_TRUE(register_user("dave", "dave@example.com", "pw").ok);
    fake_.stall("/api/v1/auth/refresh");
    // Asynchronous, because a blocking call would hold up the test before it could release the
    // stall.
    auto refresh = call_async("auth_refresh_session");
    // Without this wait the logout could clear the session before the refresh had started, and the
    // overlap would not be tested.
    fake_.wait_for_requests("/api/v1/auth/refresh", 1);

    // Has to finish while the refresh is still pending, so the logout must not wait for it.
    EXPECT_TRUE(call("auth_logout").ok);
    fake_.release_stalls();
    // The overtaken refresh ends with the same text as one that never had a token.
    EXPECT_EQ(refresh.get().error(), "未登录");

    EXPECT_EQ(state_->access_token(), std::nullopt);
    EXPECT_EQ(state_->refresh_token(), std::nullopt);
    using namespace commands::auth;
    // An empty memory is not enough: a pair written to the store late would sign the user in again
    // at the next start.
    EXPECT_EQ(read_keychain_entry(*folder_.credentials, kAccessTokenEntry), std::nullopt);
    EXPECT_EQ(read_keychain_entry(*folder_.credentials, kRefreshTokenEntry), std::nullopt);
    auto next_run = folder_.state(fake_.url(), vextral::testing::kTestSigningKey);
    restore_auth_state(*next_run);
    EXPECT_FALSE(next_run->access_token().has_value());
}

TEST_F(AuthCommandTest, LogoutAlwaysSignsOutLocally) {
    // Signed out already: no request, answer null.
    auto answer = call("auth_logout");
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_TRUE(fake_.requests().empty());

    // Service unreachable: still signed out, cached user row kept.
    ASSERT_TRUE(register_user("erin", "erin@example.com", "pw").ok);
    fake_.stop();
    EXPECT_TRUE(call("auth_logout").ok);
    EXPECT_EQ(call("auth_check").value, false);
    EXPECT_EQ(state_->user(), std::nullopt);
    // The user is gone from memory but still in the row, which a later start can read.
    EXPECT_NE(vextral::testing::query_text(folder_.database, "SELECT user_json FROM auth_cache").find("erin"), std::string::npos);
}

TEST_F(AuthCommandTest, SyncCommands) {
    EXPECT_TRUE(call("get_saved_login_info").value.is_null());
    vextral::testing::AuthFolder folder;
    use_state(folder.state("https://maker.example.com/", vextral::testing::kTestSigningKey));
    // The URL is reported as configured, with its trailing slash, although requests are built
    // without it.
    EXPECT_EQ(call("get_server_config").value, (nlohmann::ordered_json{{"server_url", "https://maker.example.com/"}}));
}
