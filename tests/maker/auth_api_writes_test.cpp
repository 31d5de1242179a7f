// Requests to the maker's service that change something there go out once,
// whatever becomes of their answer: the service acts, then drops the
// kept-alive connection the request came on before any byte of an answer. On
// a reused connection the HTTP library would send such a request again by
// itself (a second e-mail code, a refresh token shown twice), so each goes on
// a connection of its own and its loss comes back as a network failure.

#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_maker_service.h"
#include "maker/auth_api.h"
#include "maker/proof_of_work.h"

namespace vextral::testing {
namespace {

const std::string kKey = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";

class MakerWrites : public ::testing::Test {
protected:
    MakerWrites() {
        fake_.start();
        fake_.add_user("alice", "alice@example.com", "secret-1");
        fake_.set_disclaimer("usage", nlohmann::ordered_json{{"id", 7}, {"type", "usage"}, {"title", "t"},
                                                              {"content", "c"}, {"version", 1}});
        auto grant = maker::AuthApiClient(config()).login("alice", "secret-1");
        EXPECT_TRUE(grant) << grant.error();
        if (grant) session_ = *grant;
    }

    maker::MakerServiceConfig config() const { return {fake_.url(), kKey}; }

    FakeMakerService fake_{kKey};
    maker::SessionGrant session_;
};

TEST_F(MakerWrites, AWriteWhoseAnswerIsLostOnAReusedConnectionGoesOutOnce) {
    struct Case {
        const char* path;
        std::function<bool(const maker::AuthApiClient&, const maker::SessionGrant&)> send;  // true: answered
    } cases[] = {
        {"/api/v1/auth/login", [](const auto& c, const auto&) { return c.login("alice", "secret-1").has_value(); }},
        {"/api/v1/auth/send-code",
         [](const auto& c, const auto&) { return c.send_code("new@example.com", "register", std::nullopt).has_value(); }},
        {"/api/v1/auth/register",
         [](const auto& c, const auto&) {
             auto challenge = c.get_pow_challenge();
             if (!challenge) return false;
             auto answer = maker::solve_pow_challenge(*challenge);
             if (!answer) return false;
             return c.register_account({"bob", "bob@example.com", "secret-2", "000000"}, *challenge, *answer).has_value();
         }},
        {"/api/v1/auth/profile",
         [](const auto& c, const auto& s) {
             return c.update_profile(s.access_token, {.current_password = "secret-1", .new_password = "secret-3"})
                 .has_value();
         }},
        {"/api/v1/auth/refresh", [](const auto& c, const auto& s) { return c.refresh(s.refresh_token).has_value(); }},
        {"/api/v1/disclaimers/accept",
         [](const auto& c, const auto& s) { return c.accept_disclaimer(s.access_token, 7).has_value(); }},
        {"/api/v1/auth/logout",
         [](const auto& c, const auto& s) {
             c.logout(s.access_token);
             return false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        maker::AuthApiClient client(config());
        // A read first, so that a kept-alive connection waits in the client's pool.
        ASSERT_TRUE(client.get_public_configs());
        const auto before = fake_.requests_to(c.path).size();
        fake_.drop_after_acting(c.path);
        EXPECT_FALSE(c.send(client, session_)) << "its answer never came";
        fake_.clear_scripts();
        auto sent = fake_.requests_to(c.path);
        ASSERT_EQ(sent.size() - before, 1u) << "sent once, never again by the HTTP library";
        EXPECT_EQ(sent.back().connection_turn, 0) << "on a connection of its own";
    }
    EXPECT_EQ(fake_.sent_codes().size(), 1u) << "one e-mail code";
}

// A read keeps riding the pooled connection.
TEST_F(MakerWrites, ReadsKeepReusingTheConnection) {
    maker::AuthApiClient client(config());
    ASSERT_TRUE(client.get_public_configs());
    ASSERT_TRUE(client.get_public_configs());
    auto reads = fake_.requests_to("/api/v1/config/public");
    EXPECT_GT(reads.back().connection_turn, 0);
}

}  // namespace
}  // namespace vextral::testing
