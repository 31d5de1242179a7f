#include <gtest/gtest.h>

#include <thread>

#include "platform/bridge_fixture.h"

using vextral::testing::BridgeFixture;

namespace {

enum class Cookie { None, Wrong, Right };

struct AccessCase {
    std::string name;
    std::string method;
    std::string path;
    Cookie cookie;
    std::string host;  // empty: the bridge's own 127.0.0.1:<port>; "PORT" is replaced
    std::string origin;
    std::string content_type;
    int status;
};

TEST(BridgeAccess, EveryRuleIsCheckedBeforeTheHandlerRuns) {
    BridgeFixture bridge;
    const auto port = std::to_string(bridge.port());
    const auto other_port = std::to_string(bridge.port() == 65535 ? 1 : bridge.port() + 1);
    const std::string json = "application/json";
    const AccessCase cases[] = {
        {"no cookie", "POST", "/ipc/count", Cookie::None, "", "", json, 401},
        {"wrong cookie", "POST", "/ipc/count", Cookie::Wrong, "", "", json, 401},
        {"cookie from the token", "POST", "/ipc/count", Cookie::Right, "", "", json, 200},
        {"foreign Host", "POST", "/ipc/count", Cookie::Right, "evil.example:PORT", "", json, 403},
        {"Host without port", "POST", "/ipc/count", Cookie::Right, "127.0.0.1", "", json, 403},
        {"Host with another port", "POST", "/ipc/count", Cookie::Right, "127.0.0.1:" + other_port, "", json, 403},
        {"localhost Host", "POST", "/ipc/count", Cookie::Right, "localhost:PORT", "", json, 200},
        {"foreign Origin", "POST", "/ipc/count", Cookie::Right, "", "http://evil.example", json, 403},
        {"null Origin", "POST", "/ipc/count", Cookie::Right, "", "null", json, 403},
        {"Origin of the other loopback name", "POST", "/ipc/count", Cookie::Right, "", "http://localhost:PORT", json, 403},
        {"same Origin", "POST", "/ipc/count", Cookie::Right, "", "http://127.0.0.1:PORT", json, 200},
        {"form content type", "POST", "/ipc/count", Cookie::Right, "", "", "application/x-www-form-urlencoded", 415},
        {"text content type", "POST", "/ipc/count", Cookie::Right, "", "", "text/plain", 415},
        {"JSON with charset", "POST", "/ipc/count", Cookie::Right, "", "", "application/json; charset=utf-8", 200},
        {"GET on /ipc", "GET", "/ipc/count", Cookie::Right, "", "", "", 405},
        {"events without cookie", "GET", "/events", Cookie::None, "", "", "", 401},
        {"page from a foreign Host", "GET", "/", Cookie::None, "evil.example:PORT", "", "", 403},
        {"page", "GET", "/", Cookie::None, "", "", "", 200},
        {"wrong token", "GET", "/?token=00", Cookie::None, "", "", "", 403},
    };
    const auto right = bridge.session_cookie();
    const auto wrong = right.substr(0, right.find('=') + 1) + std::string(64, '0');
    int expected_runs = 0;
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (c.cookie != Cookie::None) headers.emplace("Cookie", c.cookie == Cookie::Right ? right : wrong);
        auto host = c.host;
        if (auto at = host.find("PORT"); at != std::string::npos) host.replace(at, 4, port);
        if (!host.empty()) headers.emplace("Host", host);
        auto origin = c.origin;
        if (auto at = origin.find("PORT"); at != std::string::npos) origin.replace(at, 4, port);
        if (!origin.empty()) headers.emplace("Origin", origin);
        auto client = bridge.client();
        auto res = c.method == "POST" ? client.Post(c.path, headers, R"({"n":3})", c.content_type)
                                      : client.Get(c.path, headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        EXPECT_FALSE(res->has_header("Set-Cookie")) << c.name;
        if (c.path == "/ipc/count" && c.status == 200) {
            ++expected_runs;
            EXPECT_EQ(res->body, R"({"n":3,"a":1})") << c.name;
        }
    }
    EXPECT_EQ(bridge.handler_runs.load(), expected_runs);
}

TEST(BridgeAccess, TheStartTokenIsSwappedForAStrictHttpOnlyCookie) {
    BridgeFixture bridge;
    auto res = bridge.client().Get("/?token=" + bridge.token());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), "/");
    auto cookie = res->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie, "vextral_session_" + std::to_string(bridge.port()) + "=" + bridge.token() +
                          "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(bridge.token().size(), 64u);  // 256 bits as hex
}

TEST(BridgeAccess, EveryStartHasItsOwnToken) {
    BridgeFixture first;
    BridgeFixture second;
    EXPECT_NE(first.token(), second.token());
}

struct CallCase {
    std::string name;
    std::string body;
    int status;
    std::string answer;
};

TEST(BridgeCalls, CommandsAndPluginsAnswerWithTheirJson) {
    BridgeFixture bridge;
    const auto cookie = bridge.session_cookie();
    const CallCase cases[] = {
        {"count", R"({"n":5})", 200, R"({"n":5,"a":1})"},
        {"confirm", R"({"confirm":true})", 200, "null"},
        {"confirm", R"({"confirm":false})", 400, R"("需要确认操作")"},
        {"confirm", "{}", 400,
         R"("invalid args `confirm` for command `confirm`: command confirm missing required key confirm")"},
        {"confirm", "not json", 400,
         R"("invalid args `confirm` for command `confirm`: command confirm expected a value for key confirm but the IPC call used a bytes payload")"},
        {"Count", "{}", 404, R"("Command Count not found")"},
        {"plugin:app%7Cname", "{}", 200, R"("Vextral")"},
        {"plugin:app%7Cversion", "{}", 200, R"("9.9.9")"},
        {"plugin:app%7Cnope", "{}", 404, R"("Command plugin:app|nope not found")"},
        {"plugin:opener%7Copen_url", R"({"url":"https://example.com/a?b=1"})", 200,
         R"({"openInPage":"https://example.com/a?b=1"})"},
        {"plugin:log%7Clog", R"({"level":0,"message":"x"})", 400,
         R"("invalid args `level` for command `plugin:log|log`: invalid value: integer `0`, expected a level from 1 to 5")"},
    };
    for (const auto& c : cases) {
        auto res = bridge.client().Post("/ipc/" + c.name, {{"Cookie", cookie}}, c.body, "application/json");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << " " << c.body;
        EXPECT_EQ(res->body, c.answer) << c.name << " " << c.body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.name;
    }
}

TEST(BridgeCalls, ManyCallsAtOnceEachGetTheirOwnAnswer) {
    BridgeFixture bridge;
    const auto cookie = bridge.session_cookie();
    std::vector<std::thread> callers;
    std::atomic<int> right{0};
    for (int i = 0; i < 40; ++i) {
        callers.emplace_back([&, i] {
            auto body = nlohmann::json{{"n", i}}.dump();
            auto res = bridge.client().Post("/ipc/count", {{"Cookie", cookie}}, body, "application/json");
            if (res && res->status == 200 && res->body == R"({"n":)" + std::to_string(i) + R"(,"a":1})") ++right;
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(right.load(), 40);
}

TEST(BridgeEvents, AnEmittedEventReachesAConnectedPageAndAClosedPageEndsItsSubscription) {
    BridgeFixture bridge(std::chrono::milliseconds(50));
    const auto cookie = bridge.session_cookie();
    std::string received;
    std::thread page([&] {
        auto client = bridge.client();
        client.Get("/events", {{"Cookie", cookie}}, [&](const char* data, std::size_t size) {
            received.append(data, size);
            return received.find("\n\n", received.find("event: task-log-1")) == std::string::npos;
        });
    });
    while (bridge.events->subscriber_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bridge.events->emit_ordered("task-log-1", nlohmann::ordered_json{{"message", "第一行"}, {"level", "info"}});
    page.join();
    EXPECT_NE(received.find("event: task-log-1\ndata: {\"message\":\"第一行\",\"level\":\"info\"}\n\n"),
              std::string::npos)
        << received;
    // The page has gone; the next keep-alive write fails and the stream lets go.
    for (int i = 0; i < 500 && bridge.events->subscriber_count() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(bridge.events->subscriber_count(), 0u);
}

}  // namespace
