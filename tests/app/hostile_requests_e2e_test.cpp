// The table of hostile requests a local process or a web page can send the
// bridge: each one is refused (or, where the design allows it, answered as it
// should be), and the next call of the page is answered at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/program_under_test.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using vextral::testing::ProgramUnderTest;
using vextral::testing::raw_exchange;

namespace {

// One row of the table. Rows are written as brace lists, so the order of the fields matters. The
// request is the whole HTTP message as text, which lets a row send heads an ordinary client would
// mend or refuse, such as two Host lines or a length of -1.
struct Hostile {
    // Shown only in failure messages, where it tells which row of the loop went wrong.
    std::string name;
    std::string request;  // "PORT", "COOKIE", "VALUE", "KEY", "TOKEN" and "NAME" are filled in
    // The exact status expected. From 400 up, the test also checks that the answer sets no cookie
    // and does not contain the token; the rows with 200 and 303 skip that part.
    int status;
};

// Swaps each fill-in word for the running program's value, in a copy of the text. The match is on
// any substring and is case-sensitive: "Cookie:" and "X-Vextral-Key" stay as they are, but a new
// row must not use one of these words in capitals for anything else.
std::string filled(std::string text, const ProgramUnderTest& program) {
    // The cookie is expected as name=value. For "vextral_session_1=00" the name is the first 17
    // characters and VALUE starts at index 18. With no '=' the name would be the whole text, and
    // the substr for VALUE would throw std::out_of_range.
    const auto cookie_name = program.cookie().substr(0, program.cookie().find('='));
    const std::pair<std::string, std::string> values[] = {{"PORT", std::to_string(program.port())},
                                                          {"COOKIE", program.cookie()},
                                                          {"VALUE", program.cookie().substr(cookie_name.size() + 1)},
                                                          {"KEY", program.page_key()},
                                                          {"TOKEN", program.token()},
                                                          {"NAME", cookie_name}};
    // The words are filled in one after the other over the same text, so a later word is also
    // looked for inside values already put in. A value must therefore not contain a word that
    // comes after it in the list.
    for (const auto& [key, value] : values) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// A POST to get_db_path with the given head lines after the request line.
std::string post(const std::string& lines, const std::string& path = "/ipc/get_db_path") {
    // The given lines must each end in CRLF, because Content-Length follows directly and the empty
    // line after it closes the head. The length of 2 is that of the body "{}", so the two must
    // change together. No Host, cookie or content type is added here, which is how a row leaves
    // one out.
    return "POST " + path + " HTTP/1.1\r\n" + lines + "Content-Length: 2\r\n\r\n{}";
}

const std::string kHost = "Host: 127.0.0.1:PORT\r\n";
// The session: its cookie and its page key.
const std::string kCookie = "Cookie: COOKIE\r\nX-Vextral-Key: KEY\r\n";
// For rows that send the page key wrong, empty or not at all. With kCookie they would carry the
// right key as well.
const std::string kCookieOnly = "Cookie: COOKIE\r\n";
// The one content type with which a call is expected to succeed. Rows about other checks carry it
// too, so that a missing type is not what gets them refused.
const std::string kJson = "Content-Type: application/json\r\n";

// Most rows take the good call, post(kHost + kCookie + kJson), and spoil one thing, so the status
// shows which check answered. Rows with two faults pin the order of the checks: 100 MB without a
// cookie expects 401, not 413, so the session comes before the size, while a body sent to the
// start address with a wrong token expects 413, not 403.
std::vector<Hostile> hostile_requests() {
    // Several body rows announce data and send none of it: 104857600 is 100 * 1024 * 1024 bytes,
    // and the chunk size 100000 is hexadecimal for 1048576. A server that waited for such a body
    // would not answer in time, so these rows also prove that the head alone decides.
    std::vector<Hostile> table = {
        // Sessions: no cookie, a wrong one, another port's, empty, half of it, the token itself, the token in the query.
        {"no cookie", post(kHost + kJson), 401},
        {"wrong cookie", post(kHost + kJson + "Cookie: NAME=" + std::string(64, '0') + "\r\n"), 401},
        {"another port's cookie", post(kHost + kJson + "Cookie: vextral_session_1=" + std::string(64, '0') + "\r\n"), 401},
        {"empty cookie value", post(kHost + kJson + "Cookie: NAME=\r\n"), 401},
        {"the token as cookie", post(kHost + kJson + "Cookie: NAME=TOKEN\r\n"), 401},
        {"token in the query of /ipc", post(kHost + kJson, "/ipc/get_db_path?token=TOKEN"), 401},
        // The cookie reaches every port of the host: alone it opens nothing.
        {"cookie without the page key", post(kHost + kJson + kCookieOnly), 401},
        {"cookie with a wrong page key", post(kHost + kJson + kCookieOnly + "X-Vextral-Key: " + std::string(64, '0') + "\r\n"), 401},
        {"cookie with an empty page key", post(kHost + kJson + kCookieOnly + "X-Vextral-Key: \r\n"), 401},
        {"cookie's value as page key", post(kHost + kJson + kCookieOnly + "X-Vextral-Key: VALUE\r\n"), 401},
        {"token as page key", post(kHost + kJson + kCookieOnly + "X-Vextral-Key: TOKEN\r\n"), 401},
        {"page key without the cookie", post(kHost + kJson + "X-Vextral-Key: KEY\r\n"), 401},
        {"events with the cookie alone", "GET /events HTTP/1.1\r\n" + kHost + kCookieOnly + "\r\n", 401},
        // Fetches of another page, another port of this host included, whatever they carry.
        {"same-site fetch", post(kHost + kCookie + kJson + "Sec-Fetch-Site: same-site\r\n"), 403},
        {"cross-site fetch", post(kHost + kCookie + kJson + "Sec-Fetch-Site: cross-site\r\n"), 403},
        {"user-typed fetch", post(kHost + kCookie + kJson + "Sec-Fetch-Site: none\r\n"), 403},
        {"same-origin fetch", post(kHost + kCookie + kJson + "Sec-Fetch-Site: same-origin\r\n"), 200},
        {"events of a same-site page", "GET /events HTTP/1.1\r\n" + kHost + kCookie + "Sec-Fetch-Site: same-site\r\n\r\n", 403},
        {"wrong start token", "GET /?token=00 HTTP/1.1\r\n" + kHost + "\r\n", 403},
        {"empty start token", "GET /?token= HTTP/1.1\r\n" + kHost + "\r\n", 403},
        // The start address opened its session once; a second use opens nothing
        // but lets the browser that holds the session back in.
        {"start token again", "GET /?token=TOKEN HTTP/1.1\r\n" + kHost + "\r\n", 403},
        {"start token by localhost", "GET /?token=TOKEN HTTP/1.1\r\nHost: localhost:PORT\r\n\r\n", 403},
        {"start token again with the session", "GET /?token=TOKEN HTTP/1.1\r\n" + kHost + kCookie + "\r\n", 303},
        // Hosts (against DNS rebinding).
        {"foreign Host", post("Host: evil.example\r\n" + kCookie + kJson), 403},
        {"foreign Host with port", post("Host: evil.example:PORT\r\n" + kCookie + kJson), 403},
        {"suffixed Host", post("Host: 127.0.0.1.evil.example\r\n" + kCookie + kJson), 403},
        {"suffixed Host with port", post("Host: 127.0.0.1.evil.example:PORT\r\n" + kCookie + kJson), 403},
        {"no Host", post(kCookie + kJson), 403},
        {"Host without port", post("Host: 127.0.0.1\r\n" + kCookie + kJson), 403},
        {"upper-case Host", post("Host: LOCALHOST:PORT\r\n" + kCookie + kJson), 403},
        {"Host with a trailing dot", post("Host: localhost.:PORT\r\n" + kCookie + kJson), 403},
        {"IPv6 Host", post("Host: [::1]:PORT\r\n" + kCookie + kJson), 403},
        {"foreign Host first of two", post("Host: evil.example\r\n" + kHost + kCookie + kJson), 403},
        {"HTTP/1.0 without Host", "POST /ipc/get_db_path HTTP/1.0\r\n" + kCookie + kJson + "Content-Length: 2\r\n\r\n{}", 403},
        {"page from a foreign Host", "GET / HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n", 403},
        {"start token with a foreign Host", "GET /?token=TOKEN HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n", 403},
        // Origins (against other pages).
        {"foreign Origin", post(kHost + kCookie + kJson + "Origin: http://evil.example\r\n"), 403},
        {"null Origin", post(kHost + kCookie + kJson + "Origin: null\r\n"), 403},
        {"https Origin", post(kHost + kCookie + kJson + "Origin: https://127.0.0.1:PORT\r\n"), 403},
        {"suffixed Origin", post(kHost + kCookie + kJson + "Origin: http://127.0.0.1:PORT.evil.example\r\n"), 403},
        {"Origin of the other name", post(kHost + kCookie + kJson + "Origin: http://localhost:PORT\r\n"), 403},
        {"page with a foreign Origin", "GET / HTTP/1.1\r\n" + kHost + "Origin: http://evil.example\r\n\r\n", 403},
        {"events with a foreign Origin", "GET /events HTTP/1.1\r\n" + kHost + kCookie + "Origin: http://evil.example\r\n\r\n", 403},
        {"events with a foreign Host", "GET /events HTTP/1.1\r\nHost: evil.example\r\n" + kCookie + "\r\n", 403},
        // Content types a cross-site form could send, and look-alikes.
        {"text/plain", post(kHost + kCookie + "Content-Type: text/plain\r\n"), 415},
        {"text/plain with charset", post(kHost + kCookie + "Content-Type: text/plain;charset=UTF-8\r\n"), 415},
        {"form", post(kHost + kCookie + "Content-Type: application/x-www-form-urlencoded\r\n"), 415},
        {"multipart", post(kHost + kCookie + "Content-Type: multipart/form-data; boundary=x\r\n"), 415},
        {"jsonp", post(kHost + kCookie + "Content-Type: application/jsonp\r\n"), 415},
        {"json patch", post(kHost + kCookie + "Content-Type: application/json-patch+json\r\n"), 415},
        {"text/json", post(kHost + kCookie + "Content-Type: text/json\r\n"), 415},
        {"x-json", post(kHost + kCookie + "Content-Type: application/x-json\r\n"), 415},
        {"json and text", post(kHost + kCookie + "Content-Type: application/json,text/plain\r\n"), 415},
        {"no content type", post(kHost + kCookie), 415},
        // Methods.
        {"GET on /ipc", "GET /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + "\r\n", 405},
        {"PUT on /ipc", "PUT /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + kJson + "Content-Length: 2\r\n\r\n{}", 405},
        {"OPTIONS on /ipc", "OPTIONS /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + "\r\n", 405},
        {"HEAD on /ipc", "HEAD /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + "\r\n", 405},
        {"POST on /events", "POST /events HTTP/1.1\r\n" + kHost + kCookie + kJson + "Content-Length: 0\r\n\r\n", 405},
        // Path spellings: none is a call's path, so its body is refused unread.
        {"double slash", post(kHost + kCookie + kJson, "//ipc/get_db_path"), 413},
        {"dot segment", post(kHost + kCookie + kJson, "/./ipc/get_db_path"), 413},
        {"upper case", post(kHost + kCookie + kJson, "/IPC/get_db_path"), 413},
        {"escaped letter without a cookie", post(kHost + kJson, "/%69pc/get_db_path"), 401},
        {"trailing slash without a cookie", post(kHost + kJson, "/ipc/get_db_path/"), 401},
        // Bodies.
        {"100 MB by length", "POST /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + kJson + "Content-Length: 104857600\r\n\r\n", 413},
        {"100 MB by length without a cookie", "POST /ipc/get_db_path HTTP/1.1\r\n" + kHost + kJson + "Content-Length: 104857600\r\n\r\n", 401},
        {"length 10^12", "POST /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + kJson + "Content-Length: 1000000000000\r\n\r\n", 413},
        {"length -1", "POST /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + kJson + "Content-Length: -1\r\n\r\n", 400},
        {"chunked body", "POST /ipc/get_db_path HTTP/1.1\r\n" + kHost + kCookie + kJson + "Transfer-Encoding: chunked\r\n\r\n100000\r\n", 411},
        // A path that takes no body refuses one at its head, unread, with or without the session.
        {"63 MB to the page", "POST / HTTP/1.1\r\n" + kHost + "Content-Type: text/plain\r\nContent-Length: 67108864\r\n\r\n", 413},
        {"a body to a page", "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 1000\r\n\r\n", 413},
        {"a body to a file", "GET /index.html HTTP/1.1\r\n" + kHost + kCookie + "Content-Length: 1000\r\n\r\n", 413},
        {"a body to no path", "POST /nosuch HTTP/1.1\r\n" + kHost + "Content-Length: 1000\r\n\r\n", 413},
        {"a body to the start address", "GET /?token=00 HTTP/1.1\r\n" + kHost + "Content-Length: 1000\r\n\r\n", 413},
        {"a chunked body to a page", "POST / HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n100000\r\n", 413},
        {"a body to the events", "GET /events HTTP/1.1\r\n" + kHost + kCookie + "Content-Length: 1000\r\n\r\n", 413},
        // Event streams need the session too.
        {"events without cookie", "GET /events HTTP/1.1\r\n" + kHost + "\r\n", 401},
        {"events with a wrong cookie", "GET /events HTTP/1.1\r\n" + kHost + "Cookie: NAME=00\r\n\r\n", 401},
    };
    // Static paths come from an in-memory table: no form reaches a file.
    for (std::string path : {"/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/..%2f..%2fetc%2fpasswd", "/index.html%00",
                             "/..%5c..%5cetc%5cpasswd", "/%c0%ae%c0%ae/etc/passwd", "/etc/passwd", "/proc/self/environ",
                             "//etc/passwd", "/assets/../index.html", "/assets/%2e%2e/index.html", "/.git/config",
                             "/assets/..%2f..%2fCMakeLists.txt"}) {
        // Sent without a cookie or a body, so the path alone is judged. "/assets/../index.html"
        // would name the page if dot segments were folded; the 404 requires that it is looked up
        // as written.
        table.push_back({"static " + path, "GET " + path + " HTTP/1.1\r\n" + kHost + "\r\n", 404});
    }
    return table;
}

// All rows run against one program, so whatever a request leaves behind meets the rows after it.
// The rows that use the start token again count on ProgramUnderTest having already opened the
// session with it.
TEST(HostileRequests, EachIsRefusedAsItShouldBeAndTheNextCallIsAnsweredAtOnce) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const auto table = hostile_requests();
    // A lower bound that fails if rows get lost; adding rows needs no change here. The table now
    // has 78 written rows and 13 static paths, 91 in all.
    EXPECT_GE(table.size(), 63u);
    // Filled once, as the port, cookie and page key must stay valid for the whole run. If a row
    // ended the session or changed the key, the next call would no longer get its 200.
    const auto legit = filled(post(kHost + kCookie + kJson), program);
    for (const auto& hostile : table) {
        auto answer = raw_exchange(program.port(), filled(hostile.request, program), 10s);
        // A missing answer ends the test here, since the lines below read through it. A wrong
        // status is only recorded, so one run can report several rows.
        ASSERT_TRUE(answer) << hostile.name;
        EXPECT_EQ(answer->status, hostile.status) << hostile.name;
        if (hostile.status >= 400) {
            EXPECT_EQ(answer->header("Set-Cookie"), "") << hostile.name;
            // Matters most for rows that send the token themselves, as in
            // "/ipc/get_db_path?token=TOKEN": an error text that repeated the address would give
            // it back.
            EXPECT_EQ(answer->body.find(program.token()), std::string::npos) << hostile.name;
        }
        // Sent after every row, so a request that blocks or upsets the server is reported under
        // its own name and not under that of the next row.
        auto next = raw_exchange(program.port(), legit, 10s);
        ASSERT_TRUE(next) << "after " << hostile.name;
        EXPECT_EQ(next->status, 200) << "after " << hostile.name;
    }
}

}  // namespace

namespace {

// Puts the port in directly, so its text must not go through filled(). Extra lines must each end
// in CRLF; with none, the final CRLF closes the head right after Host.
std::string get_page(const ProgramUnderTest& program, const std::string& target, const std::string& lines = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) + "\r\n" + lines + "\r\n";
}

TEST(StartAddress, OpensOneSessionOnceAndALaterStartPrintsAFreshOne) {
    ProgramUnderTest program;  // has opened its session with the printed address
    ASSERT_TRUE(program.started()) << program.process().error_output();
    // Sent without the cookie. That is the whole difference from the reload below, which uses the
    // same address and expects 303.
    auto again = raw_exchange(program.port(), get_page(program, "/?token=" + program.token()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 403);
    EXPECT_EQ(again->header("Set-Cookie"), "");
    EXPECT_NE(again->body.find("此地址已使用过"), std::string::npos) << again->body;
    // The browser that holds the session may load it again, and gets nothing new.
    auto reload = raw_exchange(program.port(),
                               get_page(program, "/?token=" + program.token(), "Cookie: " + program.cookie() + "\r\n"));
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->status, 303);
    EXPECT_EQ(reload->header("Set-Cookie"), "");
    EXPECT_EQ(reload->header("Location"), "/");  // the page key is handed over once
    // Nothing the cookie alone opens hands the page key out.
    for (const std::string& target : std::vector<std::string>{"/", "/index.html", "/?token=" + program.token(), "/nosuch",
                                                             "/page-key", "/page-key?code=" + std::string(64, '0')}) {
        // The status is left open, as these targets answer differently. What counts is that the
        // page key is in neither the head, where a Location could carry it, nor the body.
        auto seen = raw_exchange(program.port(), get_page(program, target, "Cookie: " + program.cookie() + "\r\n"));
        ASSERT_TRUE(seen) << target;
        EXPECT_EQ(seen->head.find(program.page_key()), std::string::npos) << target;
        EXPECT_EQ(seen->body.find(program.page_key()), std::string::npos) << target;
    }

    // A second start hands over and prints an address of its own, good once.
    vextral::testing::ChildProcess second({VEXTRAL_BINARY, "--headless"},
                                          vextral::testing::program_home(program.home(), program.port()));
    // Must match the printed line byte for byte up to "token=", because whatever follows the
    // prefix is taken as the new token.
    const std::string prefix = "Vextral 已在运行: http://127.0.0.1:" + std::to_string(program.port()) + "/?token=";
    auto line = second.read_line_starting_with(prefix, 20s);
    ASSERT_TRUE(line) << second.error_output();
    // The second process has to end by itself with success. The requests that follow still go to
    // the first program, on the same port.
    EXPECT_EQ(second.wait(), 0);
    const auto fresh = line->substr(prefix.size());
    EXPECT_NE(fresh, program.token());
    auto opened = raw_exchange(program.port(), get_page(program, "/?token=" + fresh));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 303);
    // Only the start of the header is compared, since attributes may follow the pair: for the
    // cookie "s=ab", the header "s=ab; Path=/" is cut to 4 characters. The equal value shows that
    // the new address joins the running session and does not replace it.
    EXPECT_EQ(opened->header("Set-Cookie").substr(0, program.cookie().size()), program.cookie());
    auto code = vextral::testing::handover_code_from_location(opened->header("Location"));
    ASSERT_TRUE(code) << opened->header("Location");
    auto opener = program.client();
    // The code from the redirect, together with the cookie, yields the same page key as before, so
    // a page opened earlier keeps working.
    EXPECT_EQ(vextral::testing::fetch_page_key(opener, program.cookie(), *code), program.page_key());
    // Again without the cookie, as with it a used address may answer 303. This must come after the
    // opening above, which is what uses the address up.
    auto twice = raw_exchange(program.port(), get_page(program, "/?token=" + fresh));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->status, 403);
}

TEST(StartAddress, ThePageCarriesItsContentPolicyAndCannotBeFramed) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    auto page = raw_exchange(program.port(), get_page(program, "/", "Cookie: " + program.cookie() + "\r\n"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Compared as one exact string, so even a new order of the directives has to be made here too.
    // Inline code is allowed for styles but not for scripts, and images may come from any https
    // host.
    EXPECT_EQ(page->header("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' https:; "
              "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
    // Says the same as frame-ancestors 'none', for browsers that do not read that directive.
    EXPECT_EQ(page->header("X-Frame-Options"), "DENY");
}

}  // namespace
