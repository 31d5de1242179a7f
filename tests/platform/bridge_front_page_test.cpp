/*
 * Checks which document the bridge serves at "/". It is the sign-in document when the request
 * carries the session's cookie, the signed_in hook says nobody is signed in and the build has such
 * a document; otherwise it is the interface. The two documents are constants with different
 * bodies, so the body tells which one was served. Hook and asset lookup go into the options before
 * the fixture starts the bridge, and the cookie comes from swapping a start token.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/bridge_fixture.h"

using vextral::platform::BridgeOptions;
using vextral::platform::UiAsset;
using vextral::testing::BridgeFixture;

namespace {

// An interface build as the bridge finds it: its own document and, in newer
// builds, the sign-in page's.
const UiAsset kIndex{"/index.html", "text/html; charset=utf-8", "<interface document>", "", ""};
const UiAsset kSignin{"/signin.html", "text/html; charset=utf-8", "<sign-in document>", "", ""};

// Finds an asset by its path and gives null for one the build lacks. The pointers lead to
// constants, which outlive the bridges of these tests.
const UiAsset* build_with_signin(std::string_view path) {
    if (path == kIndex.path) return &kIndex;
    if (path == kSignin.path) return &kSignin;
    return nullptr;
}

const UiAsset* build_without_signin(std::string_view path) { return path == kIndex.path ? &kIndex : nullptr; }

// Swaps a start token and returns the cookie's name=value text. The range-for keeps the temporary
// headers alive through the loop, and the value is copied out on return.
std::string session_cookie(const BridgeFixture& bridge) {
    for (const auto& [name, value] : bridge.session()) {
        if (name == "Cookie") return value;
    }
    throw std::runtime_error("the session has no cookie");
}

enum class Cookie { None, Wrong, Session };
// Unset leaves options.signed_in empty, and the interface is then expected as if somebody were
// signed in.
enum class Hook { Unset, SignedIn, SignedOut };

// document is a view of a constant's body, so it stays valid for the whole test.
struct FrontPageCase {
    std::string name;
    Cookie cookie;
    Hook hook;
    bool signin_built;
    std::string_view document;
};

// The first case meets all the conditions for the sign-in document. Each of the others breaks one
// of them and must get the interface.
TEST(BridgeFrontPage, OnlyThePageOfTheSessionWithNobodySignedInOpensOnTheSignInDocument) {
    const FrontPageCase cases[] = {
        {"session, signed out", Cookie::Session, Hook::SignedOut, true, kSignin.body},
        {"session, signed in", Cookie::Session, Hook::SignedIn, true, kIndex.body},
        {"session, nobody says", Cookie::Session, Hook::Unset, true, kIndex.body},
        {"session, signed out, older build", Cookie::Session, Hook::SignedOut, false, kIndex.body},
        {"no cookie, signed out", Cookie::None, Hook::SignedOut, true, kIndex.body},
        {"wrong cookie, signed out", Cookie::Wrong, Hook::SignedOut, true, kIndex.body},
    };
    for (const auto& c : cases) {
        BridgeOptions options;
        // The answer is captured by value, as the hook is called long after this statement.
        if (c.hook != Hook::Unset) options.signed_in = [signed_in = c.hook == Hook::SignedIn] { return signed_in; };
        options.ui_assets = c.signin_built ? build_with_signin : build_without_signin;
        BridgeFixture bridge(std::chrono::milliseconds(15000), options);
        httplib::Headers headers;
        if (c.cookie == Cookie::Session) headers.emplace("Cookie", session_cookie(bridge));
        if (c.cookie == Cookie::Wrong) {
            // The name is the right one, with this bridge's port in it, so the value alone makes
            // the cookie wrong. The page still loads with status 200, as the interface document
            // needs no session.
            headers.emplace("Cookie", fmt::format("vextral_session_{}={}", bridge.port(), std::string(64, '0')));
        }
        auto res = bridge.client().Get("/", headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, 200) << c.name;
        EXPECT_EQ(res->body, c.document) << c.name;
        // Either document is the page itself: typed, framed and revalidated alike.
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.name;
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache") << c.name;
        EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << c.name;
        EXPECT_TRUE(res->has_header("Content-Security-Policy")) << c.name;
    }
}

// The start address is swapped as ever while signed out, and every load of
// "/" asks afresh: a sign-in or sign-out shows at the next load.
TEST(BridgeFrontPage, TheStartAddressIsSwappedAsEverAndEachLoadAsksAfresh) {
    // Atomic because the test changes it while the bridge runs; shared so that the hook keeps it
    // alive.
    auto signed_in = std::make_shared<std::atomic<bool>>(false);
    BridgeOptions options;
    options.signed_in = [signed_in] { return signed_in->load(); };
    options.ui_assets = build_with_signin;
    BridgeFixture bridge(std::chrono::milliseconds(15000), options);
    auto client = bridge.client();

    const auto token = bridge.token();
    auto swap = client.Get("/?token=" + token);
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->status, 303);
    EXPECT_TRUE(swap->get_header_value("Location").starts_with("/#handover=")) << swap->get_header_value("Location");
    const auto set_cookie = swap->get_header_value("Set-Cookie");
    // Set-Cookie carries attributes after the first semicolon, and a browser sends back only the
    // name=value pair before it.
    const httplib::Headers cookie{{"Cookie", set_cookie.substr(0, set_cookie.find(';'))}};

    // The desktop window reloading its first address is sent on to "/".
    auto reload = client.Get("/?token=" + token, cookie);
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->status, 303);
    // The token is spent by now, but the cookie shows the session, so the page is sent to a plain
    // "/" without a second handover code.
    EXPECT_EQ(reload->get_header_value("Location"), "/");

    auto signed_out_load = client.Get("/", cookie);
    ASSERT_TRUE(signed_out_load);
    EXPECT_EQ(signed_out_load->body, kSignin.body);
    signed_in->store(true);
    auto signed_in_load = client.Get("/", cookie);
    ASSERT_TRUE(signed_in_load);
    EXPECT_EQ(signed_in_load->body, kIndex.body);
    signed_in->store(false);
    auto after_sign_out = client.Get("/", cookie);
    ASSERT_TRUE(after_sign_out);
    EXPECT_EQ(after_sign_out->body, kSignin.body);
}

// Without assets of its own the bridge serves those this build embedded.
TEST(BridgeFrontPage, TheBuildsOwnDocumentsServeByDefault) {
    // The hook below says signed out, so the embedded sign-in document is expected, or the
    // interface if there is none. A build with neither has nothing to compare and skips the test.
    const UiAsset* expected = vextral::platform::find_ui_asset("/signin.html");
    if (!expected) expected = vextral::platform::find_ui_asset("/index.html");
    if (!expected) GTEST_SKIP() << "built without the interface";
    BridgeOptions options;
    options.signed_in = [] { return false; };
    BridgeFixture bridge(std::chrono::milliseconds(15000), options);
    auto res = bridge.client().Get("/", {{"Cookie", session_cookie(bridge)}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, expected->body);
}

}  // namespace
