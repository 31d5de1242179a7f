/*
 * Checks the HTTP client against a scripted fake drive, and the small text helpers beside it
 * (charset decoding, cookie parsing, URL redaction, status texts) by calling them directly. A
 * client test scripts the drive's answer for a path, sends through the client, then compares the
 * returned result or error with the requests and connections the drive recorded. The script has to
 * be in place before the send. Most client tests share a fixture with one drive and one client;
 * those that need their own time or size limits build a client themselves, since the limits are
 * given at construction.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fakes/fake_drive.h"
#include "net/charset.h"
#include "net/http_client.h"
#include "net/reason_phrase.h"
#include "net/redact_url.h"
#include "net/set_cookie.h"
#include "drive_run/paced_call.h"
#include "support/endless_server.h"

using namespace vextral;
using namespace std::chrono_literals;

namespace {

// Builds a GET without a body whose single header is the cookie. The cookie travels as an ordinary
// header, so each call states in full what the server is to see.
net::HttpRequest get(const fakes::FakeDrive& drive, std::string path, std::string cookie = "BDUSS=a; STOKEN=b") {
    return {net::HttpMethod::Get, drive.origin() + path, {{"Cookie", std::move(cookie)}}, std::nullopt, std::nullopt};
}

// Bad UTF-8 is replaced piece by piece, not dropped. The cut-off E4 B8 is one unfinished character
// and gives one U+FFFD. C0 can never start a character and AF is a stray continuation byte, so
// that pair gives two. ED may not be followed by A0 (that would be a surrogate), so ED A0 80 gives
// three. A leading byte order mark is removed, and an unknown charset name still yields text.
TEST(Charset, DecodesByTheNamedCharsetAndReplacesBadBytes) {
    // The literal "a\xFF" "b" is split in two because a hex escape takes every hex digit after it,
    // and b is one.
    struct Case {
        std::string bytes;
        std::string content_type;
        std::string text;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", "text/html; charset=GBK", "中文"},
        {"\xD6\xD0\xCE\xC4", "text/html; charset=\"gb2312\"", "中文"},
        {"\xE4\xB8\xAD", "application/json", "中"},
        {"a\xFF" "b", "application/json", "a\xEF\xBF\xBD" "b"},
        {"\xE4\xB8", "application/json; charset=utf-8", "\xEF\xBF\xBD"},
        {"\xEF\xBB\xBF{\"errno\":0}", "", "{\"errno\":0}"},
        {"\xC0\xAF", "", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ok\x81", "text/plain; charset=gbk", "ok\xEF\xBF\xBD"},
        {"plain", "text/plain; charset=no-such-set", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::decode_body(c.bytes, c.content_type), c.text) << c.content_type;
}

TEST(SetCookie, ParsesNameValueAndExpiry) {
    // A fixed moment makes the expiry verdicts independent of the clock. It lies well after the
    // 1970 date used below, so that date counts as past.
    std::time_t now = 1'800'000'000;
    auto a = net::parse_set_cookie("BDCLND=abc%2Bd; path=/; domain=.example", now);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "BDCLND");
    // The value stays percent-encoded, just as it came.
    EXPECT_EQ(a->value, "abc%2Bd");
    EXPECT_FALSE(a->expires_now);
    EXPECT_TRUE(net::parse_set_cookie("BDCLND=; Max-Age=0", now)->expires_now);
    EXPECT_TRUE(net::parse_set_cookie("BDCLND=x; expires=Thu, 01 Jan 1970 00:00:01 GMT", now)->expires_now);
    // Max-Age wins over expires: 60 seconds still to live outweigh a date long past.
    EXPECT_FALSE(net::parse_set_cookie("BDCLND=x; Max-Age=60; expires=Thu, 01 Jan 1970 00:00:01 GMT", now)->expires_now);
    // Without an equals sign, or with nothing before it, there is no cookie at all. An empty
    // value, as in the Max-Age=0 case above, is still a cookie.
    EXPECT_FALSE(net::parse_set_cookie("no pair here", now));
    EXPECT_FALSE(net::parse_set_cookie("=value", now));
}

TEST(RedactUrl, BlanksTokenAndShareKeyValuesOnly) {
    // The parameter name and its equals sign stay, and only the value goes, so the URL keeps its
    // shape and the other parameters can still be read.
    EXPECT_EQ(net::redact_url("https://h/api/create?a=commit&bdstoken=abc123&clienttype=0"),
              "https://h/api/create?a=commit&bdstoken=&clienttype=0");
    // Names are compared whole: xbdstoken ends in bdstoken but keeps its value. The escaped k%2B
    // is removed to its end, up to the next ampersand.
    EXPECT_EQ(net::redact_url("https://h/share/list?sekey=k%2B&uk=1&xbdstoken=keep"),
              "https://h/share/list?sekey=&uk=1&xbdstoken=keep");
    // A URL with nothing to blank comes back unchanged, with its escapes, and so does one without
    // a query.
    EXPECT_EQ(net::redact_url("https://h/api/list?dir=%2F"), "https://h/api/list?dir=%2F");
    EXPECT_EQ(net::redact_url("https://h/mbox/msg/transfer"), "https://h/mbox/msg/transfer");
}

TEST(ReasonPhrase, StandardAndUnknown) {
    EXPECT_EQ(net::status_text(404), "404 Not Found");
    EXPECT_EQ(net::status_text(403), "403 Forbidden");
    EXPECT_EQ(net::status_text(200), "200 OK");
    // A code without a known phrase keeps its number and gets a fixed placeholder.
    EXPECT_EQ(net::status_text(599), "599 <unknown status code>");
}

// GoogleTest builds a new fixture for each test, so scripts, recorded requests and connections
// never carry over from one test to the next.
class HttpClientTest : public ::testing::Test {
protected:
    // Declared before the client and so destroyed after it: the server is still there while the
    // client closes its pooled connections.
    fakes::FakeDrive drive;
    net::HttpClient client{{"TestAgent/1.0"}};
};

TEST_F(HttpClientTest, SendsOwnHeadersReadsCookiesAndNeverReplaysThem) {
    // The answer tries to replace BDUSS. The second request below would show it if the client kept
    // cookies between calls.
    drive.script({.path = "/x", .body = "{}", .set_cookies = {"BDUSS=evil; path=/", "junk", "BDCLND=k1; path=/"}});
    auto first = client.send(get(drive, "/x", "BDUSS=one; STOKEN=s1"));
    ASSERT_TRUE(first) << first.error().message;
    // Three cookie lines give two cookies, because "junk" has no name and value and is skipped.
    // The order of the lines is kept.
    ASSERT_EQ(first->cookies.size(), 2u);
    EXPECT_EQ(first->cookies[0].name, "BDUSS");
    EXPECT_EQ(first->cookies[1].value, "k1");

    auto request = get(drive, "/y", "BDUSS=two; STOKEN=s2");
    // An agent set on the request goes before the one the client was built with.
    request.user_agent = "Other/2.0";
    // Nothing is scripted for /y, yet the send succeeds: a result means that an answer arrived,
    // whatever its status.
    ASSERT_TRUE(client.send(request));
    auto records = drive.requests();
    ASSERT_EQ(records.size(), 2u);
    // Both the count and the value matter: a replayed cookie could come as a second header or be
    // merged into the first.
    EXPECT_EQ(records[1].header_count("Cookie"), 1u);
    EXPECT_EQ(records[1].header("Cookie"), "BDUSS=two; STOKEN=s2");
    EXPECT_EQ(records[0].header("User-Agent"), "TestAgent/1.0");
    EXPECT_EQ(records[1].header("User-Agent"), "Other/2.0");
}

TEST_F(HttpClientTest, ReusesOneConnectionForSequentialRequests) {
    // Each send returns before the next begins, so the one connection is idle again every time.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.send(get(drive, "/api/nothing")));
    EXPECT_EQ(drive.connection_count(), 1u);
}

// A server that acts on a request and then drops the reused connection it came
// on, before any byte of an answer: libcurl sends such a request again by
// itself. A write must not go out twice, so it takes a connection of its own
// and its loss comes back for the caller to settle; reads keep the pool.
TEST_F(HttpClientTest, AWriteGoesOutOnceOnAConnectionOfItsOwnAndReadsKeepReusing) {
    // The two kinds of post differ in the writes flag alone, so any difference in behaviour comes
    // from it.
    auto post = [&](std::string path, bool writes) {
        net::HttpRequest request{net::HttpMethod::Post, drive.origin() + path, {{"Content-Type", "text/plain"}}, "x",
                                 std::nullopt};
        request.writes = writes;
        return client.send(request);
    };
    ASSERT_TRUE(client.send(get(drive, "/api/nothing")));  // a kept-alive connection in the pool

    drive.script({.path = "/unmarked", .drop_after_acting = true});
    ASSERT_TRUE(post("/unmarked", false)) << "the library resent it and got the drive's answer";
    // The dropped request and its resend are both on record. The second attempt was answered, so
    // the script had served only once.
    EXPECT_EQ(drive.requests_to("/unmarked").size(), 2u) << "the stand-in shows the library's own resend";

    drive.script({.path = "/write", .drop_after_acting = true});
    auto lost = post("/write", true);
    ASSERT_FALSE(lost);
    // The request had left in full before the connection went, so the failure alone cannot tell
    // whether the write took effect.
    EXPECT_TRUE(lost.error().request_sent) << "the caller's check decides what the server did";
    ASSERT_EQ(drive.requests_to("/write").size(), 1u);
    // Turn 0 is the first request on a connection. The pool held an idle connection at this point,
    // and the write did not take it.
    EXPECT_EQ(drive.requests_to("/write")[0].connection_turn, 0) << "sent on a fresh connection";

    // The drop has been used up, so this write is answered. It too must start a new connection,
    // which the turn check below confirms.
    ASSERT_TRUE(post("/write", true));
    ASSERT_TRUE(client.send(get(drive, "/api/after")));
    ASSERT_TRUE(client.send(get(drive, "/api/after")));
    EXPECT_EQ(drive.requests_to("/write")[1].connection_turn, 0);
    // The second read is the one checked: the first has just finished, so a pooled connection is
    // there whatever the writes left behind.
    EXPECT_GT(drive.requests_to("/api/after")[1].connection_turn, 0) << "reads reuse the pool";
}

TEST_F(HttpClientTest, RefusesLineBreaksInHeaderValuesBeforeSending) {
    // The last value is given its length of 3 because a plain literal would end at the zero byte
    // and leave just "a".
    for (std::string bad : {std::string("BDUSS=a\r\nX-Evil: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        auto result = client.send(get(drive, "/x", bad));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, net::HttpErrorKind::InvalidRequest);
        // The message must not repeat the refused header value, which may hold a login cookie.
        EXPECT_EQ(result.error().message.find("Evil"), std::string::npos);
    }
    EXPECT_TRUE(drive.requests().empty());
}

TEST_F(HttpClientTest, CancellingAStalledRequestReturns) {
    drive.script({.path = "/stall", .stall = true});
    runtime::CancellationToken token;
    // The lambda uses the token by reference. That holds on every way out of the test, because the
    // future is declared after the token and its destructor waits for the thread. The loop below
    // waits until the drive has recorded the request, so the cancel meets a request under way and
    // not one still to be sent.
    auto pending = std::async(std::launch::async, [&] { return client.send(get(drive, "/stall"), &token); });
    while (drive.requests_to("/stall").empty()) std::this_thread::sleep_for(5ms);
    token.cancel();
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    auto result = pending.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, net::HttpErrorKind::Cancelled);
}

TEST_F(HttpClientTest, TransportFailuresUseFixedTextsWithoutTheUrl) {
    drive.script({.path = "/cut", .cut_body = true});
    // The answer breaks off inside its body. That is an error, not a short body passed off as a
    // result.
    auto cut = client.send(get(drive, "/cut"));
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().message.find("连接"), std::string::npos) << cut.error().message;
    EXPECT_EQ(cut.error().message.find("/cut"), std::string::npos);

    // A drive is started only to learn a port and is gone when the lambda returns, so nothing
    // listens there any more and the connection is refused.
    auto refused_port = [] {
        fakes::FakeDrive gone;
        return gone.port();
    }();
    net::HttpRequest request{net::HttpMethod::Get, "http://127.0.0.1:" + std::to_string(refused_port) + "/secret"};
    auto refused = client.send(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "无法连接到服务器");
    EXPECT_EQ(refused.error().message.find("secret"), std::string::npos);
}

// Whether the server may have acted on a failed request: a request that never
// left, or left only in part, cannot have been; one cut off after it arrived may.
TEST_F(HttpClientTest, AFailureTellsWhetherTheWholeRequestHadGoneOut) {
    auto refused_port = [] {
        fakes::FakeDrive gone;
        return gone.port();
    }();
    auto refused = client.send({net::HttpMethod::Post, "http://127.0.0.1:" + std::to_string(refused_port) + "/x",
                                {}, std::string(100'000, 'x'), std::nullopt});
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().request_sent);

    // The small body and the large one, which may need several socket writes, must both be
    // reported as fully sent when the answer is cut.
    for (std::size_t body : {std::size_t{10}, std::size_t{200'000}}) {
        SCOPED_TRACE(body);
        // Scripted again in each round, since the first round uses the script up.
        drive.script({.path = "/cut", .cut_body = true});
        auto cut = client.send({net::HttpMethod::Post, drive.origin() + "/cut", {{"Content-Type", "text/plain"}},
                                std::string(body, 'x'), std::nullopt});
        ASSERT_FALSE(cut);
        EXPECT_TRUE(cut.error().request_sent);
        // Records of both rounds pile up under the same path, so the last one belongs to this
        // round.
        EXPECT_EQ(drive.requests_to("/cut").back().body.size(), body);
    }
}

TEST_F(HttpClientTest, DecodesBodyOverTheWire) {
    // An HTTP error status is still a result, not a failure, and its body is decoded like any
    // other: D6 D0 is one GBK character.
    drive.script({.path = "/gbk", .status = 500, .body = std::string("\xD6\xD0", 2), .content_type = "text/plain; charset=GBK"});
    auto result = client.send(get(drive, "/gbk"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body, "中");
}

TEST_F(HttpClientTest, PostsTheExactBody) {
    net::HttpRequest request{net::HttpMethod::Post, drive.origin() + "/p?a=1",
                             {{"Cookie", "BDUSS=a; STOKEN=b"}, {"Content-Type", "application/x-www-form-urlencoded"}},
                             std::string(3000, 'x') + "&path=%2Fa"};
    ASSERT_TRUE(client.send(request));
    auto record = drive.requests().at(0);
    EXPECT_EQ(record.method, "POST");
    EXPECT_EQ(record.target, "/p?a=1");
    EXPECT_EQ(record.body, *request.body);
    // libcurl can announce a larger post with an Expect header and wait for the server's go-ahead.
    // This body of 3010 bytes has to go out without one.
    EXPECT_EQ(record.header_count("Expect"), 0u);
}

TEST_F(HttpClientTest, FollowsRedirectsAndKeepsOnlyTheFinalCookies) {
    // The Location is relative and is resolved against the drive's origin. The cookie set on this
    // step must not show up in the result, which holds those of the last answer only.
    drive.script({.path = "/start", .status = 302, .body = "", .set_cookies = {"BDCLND=from-redirect"},
                  .headers = {{"Location", "/landing"}}});
    drive.script({.path = "/landing", .body = "<html>login</html>", .content_type = "text/html",
                  .set_cookies = {"BAIDUID=final"}});
    auto result = client.send(get(drive, "/start"));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "<html>login</html>");
    ASSERT_EQ(result->cookies.size(), 1u);
    EXPECT_EQ(result->cookies[0].name, "BAIDUID");
}

TEST_F(HttpClientTest, ManyThreadsShareOneClientAndItsPool) {
    std::vector<std::future<bool>> calls;
    for (int i = 0; i < 50; ++i) {
        // The loop variable is captured by value, because it changes while the threads run. The
        // paths repeat, i % 5 giving /p0 to /p4, and none is scripted, so the expected status is
        // 404.
        calls.push_back(std::async(std::launch::async, [&, i] {
            auto result = client.send(get(drive, "/p" + std::to_string(i % 5)));
            return result && result->status == 404;
        }));
    }
    for (auto& call : calls) EXPECT_TRUE(call.get());
    auto connections = drive.connection_count();
    // At most one connection per call. How many are shared depends on timing, so no exact number
    // is asked for.
    EXPECT_LE(connections, 50u);
    // Once the burst is over, the pooled connections serve new requests.
    drive.clear_requests();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.send(get(drive, "/again")));
    // The count covers the requests since the clear: ten sends in a row on one pooled connection
    // make 1.
    EXPECT_EQ(drive.connection_count(), 1u);
}

TEST(HttpClientStall, AStalledAnswerEndsAsATimeOut) {
    fakes::FakeDrive drive;
    // Limits of 5 seconds and 1 second keep the test short. The drive takes the request and never
    // answers, so only a limit can end the call.
    net::HttpClient client{{"TestAgent/1.0", std::chrono::seconds(5), std::chrono::seconds(1)}};
    drive.script({.path = "/stall", .stall = true});
    auto result = client.send(get(drive, "/stall"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, net::HttpErrorKind::Timeout);
    EXPECT_EQ(result.error().message, "连接超时");
}

}  // namespace

namespace {

TEST(HttpClientAnswerBound, AnAnswerPastTheBoundFailsAsTooLargeAtOnceAndIsNoNetworkError) {
    vextral::testing::EndlessServer endless;
    net::HttpClient client{{.user_agent = "TestAgent/1.0"}};
    // This answer never ends, so the send can return only by breaking off at the client's default
    // bound.
    auto endless_answer = client.send({net::HttpMethod::Get, endless.origin() + "/x", {}, std::nullopt, std::nullopt});
    ASSERT_FALSE(endless_answer);
    EXPECT_EQ(endless_answer.error().kind, net::HttpErrorKind::TooLarge);
    EXPECT_EQ(endless_answer.error().message, "响应过大");
    EXPECT_FALSE(drive_run::is_network_error(endless_answer.error()));
    // What the peer could push into the socket buffers, besides the 16 MB bound.
    EXPECT_LT(endless.sent(), 40u << 20);

    fakes::FakeDrive drive;
    // Repeats without end, as two clients ask for it. The body is 2 << 20, or 2,097,152 bytes.
    drive.script({.path = "/declared", .times = -1, .body = std::string(2 << 20, ' ')});
    // Half the size of the body, so the same answer is refused here.
    net::HttpClient small{{.user_agent = "TestAgent/1.0", .max_answer_bytes = 1 << 20}};
    auto declared = small.send(get(drive, "/declared"));
    ASSERT_FALSE(declared);
    EXPECT_EQ(declared.error().message, "响应过大");
    // Exactly the size of the body: the bound itself is still allowed, and only a longer answer is
    // too large.
    net::HttpClient roomy{{.user_agent = "TestAgent/1.0", .max_answer_bytes = 2 << 20}};
    auto fits = roomy.send(get(drive, "/declared"));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->body.size(), 2u << 20);
}

}  // namespace
