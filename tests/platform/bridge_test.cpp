/*
 * Exercises the bridge over real HTTP: who may call it, how a start token becomes a cookie and a
 * page key, what commands answer, and how events stream. A start token is swapped at "/" for a
 * cookie and a handover code, the code and cookie fetch the page key, and calls then need both
 * cookie and key. Most tests run on the fixture, whose handler count shows whether a refused call
 * got as far as the command. The last one builds its own bridge with an invoker that takes calls
 * and drops them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/bridge_fixture.h"

using vextral::testing::BridgeFixture;

namespace {

// Every case carries the page key but `CookieOnly`: the cookie, which the
// browser sends to other ports too, opens nothing alone.
enum class Cookie { None, Wrong, Right, CookieOnly };

// One request and the status it must get. An empty origin sends no Origin header, and content_type
// is used for POST alone.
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

// The statuses tell the rules apart: 401 for the cookie or the page key, 403 for the Host, Origin
// or token, 405 for the method and 415 for the content type.
TEST(BridgeAccess, EveryRuleIsCheckedBeforeTheHandlerRuns) {
    BridgeFixture bridge;
    const auto port = std::to_string(bridge.port());
    // A valid port that is not this bridge's: the next number, or 1 where adding one would pass
    // 65535.
    const auto other_port = std::to_string(bridge.port() == 65535 ? 1 : bridge.port() + 1);
    const std::string json = "application/json";
    const AccessCase cases[] = {
        {"no cookie", "POST", "/ipc/count", Cookie::None, "", "", json, 401},
        {"wrong cookie", "POST", "/ipc/count", Cookie::Wrong, "", "", json, 401},
        {"cookie from the token", "POST", "/ipc/count", Cookie::Right, "", "", json, 200},
        {"cookie without the page key", "POST", "/ipc/count", Cookie::CookieOnly, "", "", json, 401},
        {"events with the cookie alone", "GET", "/events", Cookie::CookieOnly, "", "", "", 401},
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
    // All cases share one session, so the 200s that follow refusals also show that a refusal does
    // not end it.
    const auto session = bridge.session();
    const auto right = session.find("Cookie")->second;
    const auto key = session.find("X-Vextral-Key")->second;
    // Keeps the name up to the equals sign and changes the value, so it is the value that gets
    // refused.
    const auto wrong = right.substr(0, right.find('=') + 1) + std::string(64, '0');
    int expected_runs = 0;
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (c.cookie != Cookie::None) headers.emplace("Cookie", c.cookie == Cookie::Wrong ? wrong : right);
        // The key goes along even with a missing or wrong cookie, so those 401s are due to the
        // cookie.
        if (c.cookie != Cookie::CookieOnly) headers.emplace("X-Vextral-Key", key);
        auto host = c.host;
        // The port is known only once the bridge runs, so it is filled in here; 4 is the length of
        // PORT.
        if (auto at = host.find("PORT"); at != std::string::npos) host.replace(at, 4, port);
        // A Host given here takes the place of the one httplib would write from the address.
        if (!host.empty()) headers.emplace("Host", host);
        auto origin = c.origin;
        if (auto at = origin.find("PORT"); at != std::string::npos) origin.replace(at, 4, port);
        if (!origin.empty()) headers.emplace("Origin", origin);
        auto client = bridge.client();
        auto res = c.method == "POST" ? client.Post(c.path, headers, R"({"n":3})", c.content_type)
                                      : client.Get(c.path, headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        // None of the cases presents a valid start token, so none may be handed the cookie.
        EXPECT_FALSE(res->has_header("Set-Cookie")) << c.name;
        // A refusal must also close the connection. The page for a wrong token is left out of this
        // check.
        if (c.status >= 401 && c.status <= 415 && c.path != "/?token=00") {
            EXPECT_EQ(res->get_header_value("Connection"), "close") << c.name;
        }
        if (c.path == "/ipc/count" && c.status == 200) {
            ++expected_runs;
            EXPECT_EQ(res->body, R"({"n":3,"a":1})") << c.name;
        }
    }
    // Four cases are allowed calls of count: the right cookie, the localhost Host, the same Origin
    // and JSON with a charset. A higher number would mean that a refused call had run.
    EXPECT_EQ(bridge.handler_runs.load(), expected_runs);
}

// Follows one token through its swap and a second, refused use, then opens a second address. The
// cookie stays the same for both addresses and the handover code changes, yet both codes lead to
// the same page key.
TEST(BridgeAccess, TheStartTokenIsSwappedOnceForAStrictHttpOnlyCookie) {
    BridgeFixture bridge;
    const auto token = bridge.token();
    auto res = bridge.client().Get("/?token=" + token);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    // The page is sent on with a code for its key, never the key itself.
    const auto location = res->get_header_value("Location");
    auto code = vextral::testing::handover_code_from_location(location);
    ASSERT_TRUE(code) << location;
    EXPECT_EQ(code->size(), 64u);
    auto cookie = res->get_header_value("Set-Cookie");
    // Browsers share cookies between the ports of a host, so the port in the name keeps two
    // bridges apart.
    const std::string name = "vextral_session_" + std::to_string(bridge.port()) + "=";
    ASSERT_TRUE(cookie.starts_with(name)) << cookie;
    ASSERT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Strict")) << cookie;
    auto client = bridge.client();
    // The part before the first semicolon is what a browser would send back.
    const auto session_cookie = cookie.substr(0, cookie.find(';'));
    auto key = vextral::testing::fetch_page_key(client, session_cookie, *code);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 64u);
    // The cookie carries a value of its own: none gives another away.
    auto value = cookie.substr(name.size(), cookie.find(';') - name.size());
    EXPECT_EQ(value.size(), 64u);  // 256 bits as hex
    // Compares the cookie's value with the token, the code and the key; the next line compares the
    // key with the token and the code.
    for (const auto& other : {token, *code, *key}) EXPECT_NE(value, other);
    for (const auto& other : {token, *code}) EXPECT_NE(*key, other);
    EXPECT_EQ(token.size(), 64u);
    // Used once, the token opens nothing more; a new address opens the same session.
    auto again = bridge.client().Get("/?token=" + token);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 403);
    EXPECT_FALSE(again->has_header("Set-Cookie"));
    EXPECT_EQ(again->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // token() reads the start address again and gets a fresh token, as the first one is spent.
    auto other = bridge.client().Get("/?token=" + bridge.token());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 303);
    // The whole header is compared, so the second swap must repeat the value and the attributes.
    EXPECT_EQ(other->get_header_value("Set-Cookie"), cookie);
    auto other_code = vextral::testing::handover_code_from_location(other->get_header_value("Location"));
    ASSERT_TRUE(other_code);
    EXPECT_NE(*other_code, *code);
    EXPECT_EQ(vextral::testing::fetch_page_key(client, session_cookie, *other_code), key);
    // The token itself opens no session.
    auto token_as_cookie = bridge.client().Post("/ipc/count", {{"Cookie", name + token}}, "{}", "application/json");
    ASSERT_TRUE(token_as_cookie);
    EXPECT_EQ(token_as_cookie->status, 401);
}

// The key goes to the page the swap sent on, once: the code of that swap and
// the cookie fetch it, and nothing short of both does, nor the code again.
TEST(BridgeAccess, TheSwapsCodeWithTheCookieFetchesThePageKeyOnceAndNothingElseDoes) {
    BridgeFixture bridge;
    auto client = bridge.client();
    auto swapped = client.Get("/?token=" + bridge.token());
    ASSERT_TRUE(swapped);
    ASSERT_EQ(swapped->status, 303);
    auto code = vextral::testing::handover_code_from_location(swapped->get_header_value("Location"));
    ASSERT_TRUE(code);
    const auto set_cookie = swapped->get_header_value("Set-Cookie");
    const auto cookie = set_cookie.substr(0, set_cookie.find(';'));
    // The right name with another value, to tell a wrong cookie from a missing one.
    const auto wrong_cookie = cookie.substr(0, cookie.find('=') + 1) + std::string(64, '0');
    const auto path = "/page-key?code=" + *code;
    const struct {
        std::string name;
        bool post;
        std::string path;
        httplib::Headers headers;
        int status;
    } refused[] = {
        {"without the cookie", false, path, {}, 401},
        {"with a wrong cookie", false, path, {{"Cookie", wrong_cookie}}, 401},
        {"from a page of another port", false, path, {{"Cookie", cookie}, {"Sec-Fetch-Site", "same-site"}}, 403},
        {"as a POST", true, path, {{"Cookie", cookie}}, 405},
        {"with another code", false, "/page-key?code=" + std::string(64, '0'), {{"Cookie", cookie}}, 403},
        {"without a code", false, "/page-key", {{"Cookie", cookie}}, 403},
    };
    std::vector<std::string> answers;
    for (const auto& c : refused) {
        auto res = c.post ? client.Post(c.path, c.headers, "", "application/json") : client.Get(c.path, c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        // Kept until the key is known, so that each answer can then be searched for it.
        answers.push_back(res->body);
    }
    auto key = vextral::testing::fetch_page_key(client, cookie, *code);
    ASSERT_TRUE(key);
    for (const auto& answer : answers) EXPECT_EQ(answer.find(*key), std::string::npos) << answer;
    EXPECT_FALSE(vextral::testing::fetch_page_key(client, cookie, *code)) << "a spent code fetched the key again";
    // A real call with the fetched key and the cookie shows that the key belongs to this session.
    auto call = client.Post("/ipc/count", {{"Cookie", cookie}, {"X-Vextral-Key", *key}}, R"({"n":1})", "application/json");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, 200);
}

TEST(BridgeAccess, EveryStartHasItsOwnToken) {
    // Both bridges run at the same time, each on a port of its own.
    BridgeFixture first;
    BridgeFixture second;
    EXPECT_NE(first.token(), second.token());
}

// name goes into the URL as it stands, so the bar of a plugin command is written %7C. answer is
// the exact JSON body, in which an error message is a quoted string.
struct CallCase {
    std::string name;
    std::string body;
    int status;
    std::string answer;
};

// Table commands and plugin commands share one path and one form of answer. A declined or badly
// called command gives 400, and an unknown name gives 404 with the decoded name in its message.
// Names are case-sensitive: count runs, Count is not found. A body that is not JSON still reaches
// the argument check, which reports a bytes payload where the key should be.
TEST(BridgeCalls, CommandsAndPluginsAnswerWithTheirJson) {
    BridgeFixture bridge;
    const auto session = bridge.session();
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
        auto res = bridge.client().Post("/ipc/" + c.name, session, c.body, "application/json");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << " " << c.body;
        EXPECT_EQ(res->body, c.answer) << c.name << " " << c.body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.name;
    }
}

// Each caller sends its own number and must get that number back, so answers swapped between
// connections would show.
TEST(BridgeCalls, ManyCallsAtOnceEachGetTheirOwnAnswer) {
    BridgeFixture bridge;
    const auto session = bridge.session();
    std::vector<std::thread> callers;
    // Sized before the threads start and written one element per thread, so no lock is needed.
    std::vector<std::string> answers(40);
    for (int i = 0; i < 40; ++i) {
        callers.emplace_back([&, i] {
            auto body = nlohmann::json{{"n", i}}.dump();
            auto res = bridge.client().Post("/ipc/count", session, body, "application/json");
            // A failed request stores its error text, which the comparison below then prints in
            // place of an answer.
            answers[i] = res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error());
        });
    }
    for (auto& caller : callers) caller.join();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(answers[i], R"(200 {"n":)" + std::to_string(i) + R"(,"a":1})");
}

TEST(BridgeEvents, AnEmittedEventReachesAConnectedPageAndAClosedPageEndsItsSubscription) {
    // A closed page is noticed at the next keep-alive write. The fixture's default of 15 s would
    // outlast the wait at the end of this test, so the interval is cut to 50 ms.
    BridgeFixture bridge(std::chrono::milliseconds(50));
    const auto session = bridge.session();
    std::string received;
    // Get blocks for as long as the stream is open, so the page needs a thread of its own.
    std::thread page([&] {
        auto client = bridge.client();
        client.Get("/events", session, [&](const char* data, std::size_t size) {
            received.append(data, size);
            // Returning false ends the request. Until the event's name has arrived the inner find
            // gives npos and a search from there finds nothing, so reading goes on, past
            // keep-alives too. After that it stops at the blank line that closes the event.
            return received.find("\n\n", received.find("event: task-log-1")) == std::string::npos;
        });
    });
    // Waits up to 10 s, 2000 rounds of 5 ms, so that the event is sent only once the page is
    // subscribed.
    for (int i = 0; i < 2000 && bridge.events->subscriber_count() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(bridge.events->subscriber_count(), 1u);
    // The ordered object keeps message before level, as the text comparison below expects.
    bridge.events->emit_ordered("task-log-1", nlohmann::ordered_json{{"message", "第一行"}, {"level", "info"}});
    // received is written by the page's thread without a lock, so it may be read only after the
    // join.
    page.join();
    EXPECT_NE(received.find("event: task-log-1\ndata: {\"message\":\"第一行\",\"level\":\"info\"}\n\n"),
              std::string::npos)
        << received;
    // The page has gone; the next keep-alive write fails and the stream lets go.
    for (int i = 0; i < 500 && bridge.events->subscriber_count() > 0; ++i) {
        // Up to 5 s in 500 rounds, which is room for about a hundred keep-alives.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(bridge.events->subscriber_count(), 0u);
}

}  // namespace

namespace {

// A call the registry takes but never answers (its pool is shutting down)
// must end with an error instead of holding the connection forever.
TEST(BridgeCalls, ACallDroppedUnansweredEndsWithAnError) {
    auto events = std::make_shared<vextral::platform::EventHub>();
    // Returning true says the call was taken, but the reply object is destroyed unused when the
    // lambda ends. The bridge must turn that into an answer by itself.
    vextral::platform::Bridge bridge(
        {}, [](const std::string&, std::string, vextral::platform::CommandReply) { return true; }, events);
    ASSERT_TRUE(bridge.start());
    auto address = bridge.start_address();
    httplib::Client client("127.0.0.1", bridge.port());
    // If no answer came, the read would give up after 10 s and the assertion below would fail
    // where the test would otherwise hang.
    client.set_read_timeout(10, 0);
    // Cuts the address down to its path and query, which is what the client's Get takes.
    auto swapped = client.Get(address.substr(address.find("/?token=")));
    ASSERT_TRUE(swapped);
    auto res = client.Post("/ipc/anything", vextral::testing::session_of_swap(client, swapped), "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    // The message carries the command's name as it stood in the URL.
    EXPECT_EQ(res->body, R"("命令 anything 未能完成: 程序正在退出")");
}

}  // namespace
