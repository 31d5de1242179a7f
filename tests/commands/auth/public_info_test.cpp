/*
 * Drives the public config and disclaimer commands against the fake service and checks both the
 * answer and the request that went out. Paths, queries, bodies and headers are read back from the
 * fake's record, while scripted replies produce the odd answers. A small socket server adds one
 * more failure, a connection that opens and then ends without a reply. Error texts are compared
 * exactly, so changing one in the client means changing it here.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "commands/auth/auth_command_fixture.h"

using namespace vextral;
using vextral::testing::AuthCommandTest;
using vextral::testing::ScriptedAnswer;

namespace {
// Accepts one connection, reads the request and closes without answering.
class HangUpServer {
public:
    HangUpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and bind picks a free one; getsockname reads it back for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd_, 4);
        socklen_t size = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // The socket is listening already, so a client that connects before accept runs waits in
        // the queue.
        thread_ = std::thread([this] {
            int client = ::accept(fd_, nullptr, nullptr);
            // The request is read before the close, because closing with unread bytes can send a
            // reset instead of an orderly end.
            char buffer[4096];
            (void)::read(client, buffer, sizeof(buffer));
            ::close(client);
        });
    }
    ~HangUpServer() {
        // Waits for the thread, which waits in accept: a test must make one connection before this
        // object goes out of scope, or the join does not return. The listening socket is closed
        // afterwards because the thread uses it.
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};
}  // namespace

TEST_F(AuthCommandTest, PublicConfigs) {
    fake_.set_public_config({{"contact_title", "联系"}, {"contact_email", "a@example.com"}, {"z", 1}, {"a", 2}});
    auto answer = call("get_public_configs");
    ASSERT_TRUE(answer.ok) << answer.value;
    // Passed on as the service sent it, member order included.
    EXPECT_EQ(answer.value.dump(), R"({"contact_title":"联系","contact_email":"a@example.com","z":1,"a":2})");
    // The state holds no tokens and the request has no body, so neither header is expected.
    auto request = fake_.requests_to("/api/v1/config/public").at(0);
    EXPECT_FALSE(request.has_header("authorization"));
    EXPECT_FALSE(request.has_header("content-type"));
    EXPECT_TRUE(request.body.empty());
    // The fake was built with the same key as the state, so a count of zero means it accepted the
    // signature.
    EXPECT_EQ(fake_.signature_failures(), 0u);

    // Missing and null data both become an empty object, while other data is passed on whatever
    // its type, even a bare text. A failure shows the envelope's message if there is an envelope,
    // whatever the status, and a fixed text if there is none.
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        bool ok;
        std::string expected;  // the result's JSON, or the error text
    } cases[] = {
        {"no data", {200, R"({"code":0,"message":"ok"})"}, true, "{}"},
        {"null data", {200, R"({"code":0,"message":"ok","data":null})"}, true, "{}"},
        {"text data", {200, R"({"code":0,"message":"ok","data":"x"})"}, true, R"("x")"},
        {"500 envelope", {500, R"({"code":500,"message":"维护中"})"}, false, "维护中"},
        {"HTML", {500, "<html></html>", "text/html"}, false, "服务器响应异常，请稍后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script("/api/v1/config/public", c.answer);
        auto scripted = call("get_public_configs");
        EXPECT_EQ(scripted.ok, c.ok);
        // Results are compared as JSON, so the text "x" keeps its quotes; errors are compared as
        // plain text.
        EXPECT_EQ(c.ok ? scripted.value.dump() : scripted.error(), c.expected);
    }
}

TEST_F(AuthCommandTest, WrongSigningKeyIsRefused) {
    vextral::testing::AuthFolder folder;
    // This state signs with another key than the one the fake checks with.
    use_state(folder.state(fake_.url(), std::string(64, '0')));
    auto answer = call("get_public_configs");
    EXPECT_EQ(answer.error(), "签名验证失败: 签名不匹配");
    EXPECT_EQ(fake_.signature_failures(), 1u);
}

TEST_F(AuthCommandTest, TrailingSlashesAreStripped) {
    vextral::testing::AuthFolder folder;
    // If the slashes were kept, they would stand in front of the route and the exact path
    // comparison below would fail.
    use_state(folder.state(fake_.url() + "///", vextral::testing::kTestSigningKey));
    ASSERT_TRUE(call("get_public_configs").ok);
    EXPECT_EQ(fake_.requests().at(0).path, "/api/v1/config/public");
}

TEST_F(AuthCommandTest, TransportFailureTexts) {
    vextral::testing::AuthFolder folder;
    // No listener is expected on port 1, so the connection itself fails.
    use_state(folder.state("http://127.0.0.1:1", vextral::testing::kTestSigningKey));
    EXPECT_EQ(call("get_public_configs").error(), "网络连接失败，请检查网络或稍后重试");

    // Here the connection succeeds and the reply is missing, which has a text of its own.
    HangUpServer hang_up;
    use_state(folder.state(hang_up.url(), vextral::testing::kTestSigningKey));
    EXPECT_EQ(call("get_public_configs").error(), "网络请求失败，请稍后重试");
}

TEST_F(AuthCommandTest, Disclaimers) {
    // version comes first here but last in the answer: unlike the configs, a disclaimer is written
    // out in a fixed member order.
    fake_.set_disclaimer("terms", nlohmann::ordered_json{
                                      {"version", 2}, {"id", 11}, {"type", "terms"}, {"title", "T"}, {"content", "## a"}});
    auto terms = call("get_active_disclaimer", {{"dtype", "terms"}});
    ASSERT_TRUE(terms.ok) << terms.value;
    EXPECT_EQ(terms.value.dump(), R"({"id":11,"type":"terms","title":"T","content":"## a","version":2})");
    EXPECT_TRUE(call("get_active_disclaimer").value.is_null());  // default kind, none active
    EXPECT_EQ(fake_.requests().back().query, "type=disclaimer");

    // A kind from outside cannot add query members of its own.
    (void)call("get_active_disclaimer", {{"dtype", "terms&type=privacy"}});
    // & is sent as %26 and = as %3D, so the whole text remains the value of the single type
    // member.
    EXPECT_EQ(fake_.requests().back().query, "type=terms%26type%3Dprivacy");

    // version is left out, which makes the whole disclaimer unusable rather than giving it a
    // default.
    fake_.set_disclaimer("privacy", nlohmann::ordered_json{{"id", 12}, {"type", "privacy"}, {"title", "P"}, {"content", ""}});
    EXPECT_EQ(call("get_active_disclaimer", {{"dtype", "privacy"}}).error(), "服务器响应异常，请稍后重试");
    // The fields may also come as an array in the order id, type, title, content, version, so 12
    // is read as the id.
    fake_.set_disclaimer("privacy", nlohmann::ordered_json::array({12, "privacy", "P", "", 1}));
    EXPECT_EQ(call("get_active_disclaimer", {{"dtype", "privacy"}}).value["id"], 12);

    // Acceptance is recorded for a user, so the rest of the test runs signed in.
    ASSERT_TRUE(register_user("ivy", "ivy@example.com", "pw").ok);
    EXPECT_EQ(call("check_disclaimer_accepted", {{"disclaimerId", 11}}).value, false);
    EXPECT_TRUE(call("accept_disclaimer", {{"disclaimerId", 11}}).ok);
    EXPECT_EQ(call("check_disclaimer_accepted", {{"disclaimerId", 11}}).value, true);
    EXPECT_EQ(fake_.accepted_disclaimers("ivy"), (std::set<std::int64_t>{11}));
    EXPECT_EQ(fake_.requests_to("/api/v1/disclaimers/accept").at(0).body, R"({"disclaimer_id":11})");
    EXPECT_EQ(fake_.requests_to("/api/v1/disclaimers/check-acceptance").at(0).query, "disclaimer_id=11");
    EXPECT_EQ(fake_.signature_failures(), 0u);

    // Only a JSON true under accepted counts. The text "true", null and an array give false and
    // not an error.
    struct Case {
        std::string data;
        bool accepted;
    } cases[] = {{R"({"accepted":"true"})", false}, {"null", false}, {"[true]", false}, {R"({"accepted":true})", true}};
    for (const auto& c : cases) {
        fake_.script("/api/v1/disclaimers/check-acceptance", {200, R"({"code":0,"message":"ok","data":)" + c.data + "}"});
        EXPECT_EQ(call("check_disclaimer_accepted", {{"disclaimerId", 11}}).value, c.accepted) << c.data;
    }
    // A 401 whose body is not an envelope gets the same general text as other unreadable replies.
    fake_.script("/api/v1/disclaimers/accept", {401, "<html>401</html>", "text/html"});
    EXPECT_EQ(call("accept_disclaimer", {{"disclaimerId", 11}}).error(), "服务器响应异常，请稍后重试");
}
