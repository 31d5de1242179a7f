/*
 * Exercises the sign-in window from opening to cleanup: it opens on the drive with an emptied data
 * folder, and a capture later reads the BDUSS and STOKEN cookies, sends them to the main window as
 * an event, closes the sign-in window and deletes the folder. Most tests run the capture directly
 * on their own thread with a clock that skips the wait; one goes through the page-load notice and
 * steps the clock by hand. The last tests cover the address rules that decide which page starts a
 * capture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/window/login_window.h"
#include "commands/window/web_address.h"
#include "platform/headless_window_host.h"
#include "window_test_support.h"

using namespace vextral;
using namespace vextral::commands::window;
using vextral::platform::Cookie;
using vextral::platform::PageLoad;
using vextral::testing::WindowCommandTest;

namespace {

class LoginWindow : public WindowCommandTest {
protected:
    // The main window receives the login event, so it has to exist before a capture runs; one test
    // closes it to see what happens without it.
    LoginWindow() { windows_->open_main(); }

    std::filesystem::path folder() const { return app_data() / "login-webview"; }

    // Bundles what a capture needs. The address is a valid literal, so the result can be
    // dereferenced without a check.
    LoginCapture capture() {
        return {windows_, services_.events, clock_, *parse_web_address("https://pan.example.test/")};
    }

    // Adds a cookie to the sign-in window, on the drive's host unless a test names another domain.
    // Calling it twice with one name keeps both in order, which the duplicate test relies on.
    void put_drive_cookie(const std::string& name, const std::string& value, const std::string& domain = "pan.example.test") {
        windows_->set_page_cookie(kLoginWindow, Cookie{.name = name, .value = value, .domain = domain});
    }

    // Runs one capture to its end on this thread; the clock skips the 3 s wait.
    std::string capture_now() {
        // The capture sleeps on this same thread, so the clock has to advance by itself or the
        // call would never return.
        clock_->set_auto_advance(true);
        ::testing::internal::CaptureStderr();
        handle_login_webview(capture(), kLoginWindow);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(LoginWindow, OpensOnTheDriveWithAFreshFolderOfItsOwn) {
    // Leftovers from an earlier sign-in must be gone when the window opens; otherwise old cookies
    // could be captured as a new login.
    std::filesystem::create_directories(folder() / "old");
    std::ofstream(folder() / "old" / "cookies.sqlite") << "earlier sign-in";

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(*call(open_baidu_login_window), nullptr);
    auto log = ::testing::internal::GetCapturedStderr();

    auto window = windows_->window(kLoginWindow);
    EXPECT_EQ(window.spec.title, "百度网盘登录");
    EXPECT_EQ(window.spec.width, 800);
    EXPECT_EQ(window.spec.height, 600);
    EXPECT_TRUE(window.spec.centred);
    EXPECT_EQ(window.spec.start_url, "https://pan.example.test/");
    EXPECT_EQ(window.spec.data_dir, folder());
    EXPECT_TRUE(window.spec.ephemeral);
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
    // The mask keeps the permission bits alone, and the result must be owner-only access, because
    // the folder holds sign-in data.
    EXPECT_EQ(std::filesystem::status(folder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_NE(log.find("登录窗口使用独立数据目录: " + folder().string()), std::string::npos) << log;
}

TEST_F(LoginWindow, ASecondOpenFailsAndLeavesTheFolderAlone) {
    ASSERT_TRUE(call(open_baidu_login_window));
    // The marker file shows the order of steps: a second open has to notice the existing window
    // before it empties the folder, or it would delete data that window is using.
    std::ofstream(folder() / "in-use") << "x";
    auto again = call(open_baidu_login_window);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "登录窗口已打开");
    EXPECT_TRUE(std::filesystem::exists(folder() / "in-use"));
}

TEST_F(LoginWindow, OpenFailureTexts) {
    windows_->fail_next("create", "no display");
    auto failed = call(open_baidu_login_window);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "创建登录窗口失败: no display");
    // The folder is prepared before the window is created and stays behind when creation fails;
    // the next open empties it again.
    EXPECT_TRUE(std::filesystem::is_directory(folder()));

    services_.settings.drive_origin = "pan.example.test";
    failed = call(open_baidu_login_window);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "URL 解析失败: relative URL without a base");

    // A plain file in place of the data directory makes creating the folder fail. The origin is
    // still the invalid one from the previous step, so the folder error also shows that the folder
    // is prepared before the address is parsed.
    std::filesystem::remove_all(app_data());
    std::ofstream(app_data()) << "a file where the folder belongs";
    failed = call(open_baidu_login_window);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("创建登录临时目录失败: ")) << failed.error();
}

TEST_F(LoginWindow, HeadlessRefusesWithoutTouchingTheFolder) {
    services_.windows = std::make_shared<platform::HeadlessWindowHost>();
    auto failed = call(open_baidu_login_window);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "无头模式下无法打开登录窗口，请改用粘贴 Cookie 的方式添加账号");
    EXPECT_FALSE(std::filesystem::exists(folder()));
    // Closing succeeds even without a display, so a caller can send it unconditionally.
    EXPECT_EQ(*call(close_login_window), nullptr);
}

TEST_F(LoginWindow, CaptureSendsTheCookiesClosesAndCleansUp) {
    ASSERT_TRUE(call(open_baidu_login_window));
    put_drive_cookie("BDUSS", "bduss-value-1");
    put_drive_cookie("PANPSC", "other");
    put_drive_cookie("STOKEN", "stoken-value-2");
    // The logged lengths follow from the values that win: "bduss-value-3" has 13 characters and
    // "stoken-value-2" has 14.
    put_drive_cookie("BDUSS", "bduss-value-3");  // a later cookie of a name wins

    auto log = capture_now();

    auto events = drain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "baidu-login-success");
    EXPECT_EQ(nlohmann::json::parse(events[0].payload_json),
              (nlohmann::json{{"bduss", "bduss-value-3"}, {"stoken", "stoken-value-2"}}));
    EXPECT_FALSE(windows_->exists(kLoginWindow));
    EXPECT_FALSE(std::filesystem::exists(folder()));
    auto lengths = log.find("提取到 BDUSS 长度: 13, STOKEN 长度: 14");
    auto cleaned = log.find("已清理登录临时数据目录");
    ASSERT_NE(lengths, std::string::npos) << log;
    ASSERT_NE(cleaned, std::string::npos) << log;
    EXPECT_LT(lengths, cleaned);
    // Both cookie values contain "value", so this one search shows that the log carries their
    // lengths but not their text.
    EXPECT_EQ(log.find("value"), std::string::npos) << log;
    EXPECT_EQ(windows_->cookie_urls(), std::vector<std::string>{"https://pan.example.test/disk/main"});
}

TEST_F(LoginWindow, CookiesOfOtherSitesCannotPlantALogin) {
    ASSERT_TRUE(call(open_baidu_login_window));
    put_drive_cookie("BDUSS", "drive");
    put_drive_cookie("STOKEN", "drive-s");
    // The foreign cookies are added last, so the rule that a later cookie wins would pick them if
    // the domain were ignored. The second domain merely begins with the drive's host, which a
    // prefix comparison would accept.
    put_drive_cookie("BDUSS", "planted", "evil.test");
    put_drive_cookie("STOKEN", "planted", "pan.example.test.evil.test");
    capture_now();
    auto events = drain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(events[0].payload_json), (nlohmann::json{{"bduss", "drive"}, {"stoken", "drive-s"}}));
}

TEST_F(LoginWindow, IncompleteOrUnreadableCookiesLeaveTheWindowOpen) {
    ASSERT_TRUE(call(open_baidu_login_window));
    // Three characters of three bytes each give the 9 in the log. STOKEN is absent and counts as
    // length 0.
    put_drive_cookie("BDUSS", "中文值");  // lengths are counted in UTF-8 bytes
    auto log = capture_now();
    EXPECT_NE(log.find("提取到 BDUSS 长度: 9, STOKEN 长度: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN] BDUSS 或 STOKEN 为空 (bduss_len=9, stoken_len=0)"), std::string::npos) << log;

    // The first capture left the window open, so a second can run. A failed read ends like an
    // incomplete login: no event, and the window and folder stay so that the user can go on
    // signing in.
    windows_->fail_next("cookies_for", "web process gone");
    log = capture_now();
    EXPECT_NE(log.find("[ERROR] 获取 cookie 失败: web process gone"), std::string::npos) << log;

    EXPECT_TRUE(drain_events().empty());
    EXPECT_TRUE(windows_->exists(kLoginWindow));
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
}

TEST_F(LoginWindow, ACloseDuringTheWaitEndsTheCaptureSilently) {
    ASSERT_TRUE(call(open_baidu_login_window));
    put_drive_cookie("BDUSS", "b");
    put_drive_cookie("STOKEN", "s");
    // The window is already gone when the capture looks for it after its wait. That counts as the
    // user's choice, so not even a warning is logged.
    windows_->user_close(kLoginWindow);
    EXPECT_EQ(capture_now(), "");
    EXPECT_TRUE(drain_events().empty());
}

TEST_F(LoginWindow, WithoutAMainWindowNothingIsSentButTheWindowStillCloses) {
    ASSERT_TRUE(call(open_baidu_login_window));
    put_drive_cookie("BDUSS", "b");
    put_drive_cookie("STOKEN", "s");
    // Without a receiver the event is dropped, yet closing and cleanup must not depend on it, or
    // the sign-in window and its data would linger.
    windows_->user_close("main");
    capture_now();
    EXPECT_TRUE(drain_events().empty());
    EXPECT_FALSE(windows_->exists(kLoginWindow));
    EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(LoginWindow, EveryCaptureThatStillFindsTheWindowSendsTheEvent) {
    ASSERT_TRUE(call(open_baidu_login_window));
    put_drive_cookie("BDUSS", "b");
    put_drive_cookie("STOKEN", "s");
    // The injected failure applies to one close. The first capture sends its event but leaves the
    // window, the second finds it and sends again, and this time the close works. Receivers
    // therefore have to cope with a repeated event.
    windows_->fail_next("close", "busy");  // the first close request does not take effect at once
    capture_now();
    capture_now();
    EXPECT_EQ(drain_events().size(), 2u);
    EXPECT_FALSE(windows_->exists(kLoginWindow));
}

// The page-load notice starts the capture on a task of its own, which waits 3 s.
TEST_F(LoginWindow, TheMainPageNoticeStartsACaptureAfterThreeSeconds) {
    ASSERT_TRUE(call(open_baidu_login_window));
    put_drive_cookie("BDUSS", "b");
    put_drive_cookie("STOKEN", "s");
    windows_->load(kLoginWindow, PageLoad::Started, "https://pan.example.test/");
    windows_->load(kLoginWindow, PageLoad::Finished, "https://pan.example.test/disk/main#/index?category=all");
    // The capture task must be asleep before the clock moves. Advancing earlier would let its
    // three seconds start from the later time, and the event would not arrive.
    clock_->wait_for_sleepers(1);
    EXPECT_TRUE(drain_events().empty());
    clock_->advance(std::chrono::seconds(3));
    // The event is sent from another thread, so the test waits for it, with a limit, instead of
    // draining the queue at once.
    auto event = events_->next(std::chrono::seconds(30));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "baidu-login-success");
}

TEST_F(LoginWindow, CloseLoginWindowClosesAndDeletesAndNeverFails) {
    // With no window open the call still succeeds. The second close below hits the injected
    // failure but deletes the folder anyway, and the third one removes the window.
    EXPECT_EQ(*call(close_login_window), nullptr);
    ASSERT_TRUE(call(open_baidu_login_window));
    std::ofstream(folder() / "Cookies") << "x";
    windows_->fail_next("close", "already closing");
    EXPECT_EQ(*call(close_login_window), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder()));
    EXPECT_EQ(*call(close_login_window), nullptr);
    EXPECT_FALSE(windows_->exists(kLoginWindow));
}

TEST(DriveMainPage, OnlyTheDrivesOwnMainPageTriggers) {
    auto drive = *parse_web_address("https://pan.example.test");
    auto local = *parse_web_address("http://127.0.0.1:8123");
    // The cases hold references to the two addresses above, which therefore have to outlive the
    // table. Scheme, host, port and path are compared as parsed parts: upper case and an explicit
    // 443 still match, and a query or fragment is ignored. In the address with an @, the text
    // before it is user information and the host is evil.test. Without a port, http means 80,
    // which differs from 8123.
    struct Case {
        const WebAddress& drive;
        const char* url;
        bool triggers;
    } cases[] = {
        {drive, "https://pan.example.test/disk/main", true},
        {drive, "https://pan.example.test/disk/main#/index?category=all", true},
        {drive, "https://pan.example.test/disk/main?from=login", true},
        {drive, "https://PAN.example.test:443/disk/main", true},
        {drive, "https://pan.example.test/disk/home", false},
        {drive, "https://pan.example.test/", false},
        {drive, "http://pan.example.test/disk/main", false},
        {drive, "https://pan.example.test.evil.test/disk/main", false},
        {drive, "https://pan.example.test@evil.test/disk/main", false},
        {drive, "https://evil.test/?next=pan.example.test/disk/main", false},
        {drive, "https://evil.test/pan.example.test/disk/main", false},
        {drive, "https://pan.example.test:8443/disk/main", false},
        {local, "http://127.0.0.1:8123/disk/main", true},
        {local, "http://127.0.0.1:8124/disk/main", false},
        {local, "http://127.0.0.1/disk/main", false},
        {drive, "not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_drive_main_page(c.drive, c.url), c.triggers) << c.url;
}

TEST(WebAddressParse, ErrorsAndOrigins) {
    EXPECT_EQ(parse_web_address("pan.example.test").error(), "relative URL without a base");
    EXPECT_EQ(parse_web_address("https://").error(), "empty host");
    // Ports end at 65535, so 99999 is refused.
    EXPECT_EQ(parse_web_address("http://h:99999/").error(), "invalid port number");
    // An address without a host is accepted for about, while https with an empty host is an error.
    EXPECT_EQ(parse_web_address("about:blank")->scheme, "about");
    EXPECT_EQ(parse_web_address("http://127.0.0.1:8123")->origin(), "http://127.0.0.1:8123");
    // The origin lowers the host's case and drops the path and the default port 443, whereas 8123
    // above is kept because it is not the default for http.
    EXPECT_EQ(parse_web_address("https://Pan.Example.test:443/x")->origin(), "https://pan.example.test");
    EXPECT_EQ(parse_web_address("https://pan.example.test")->path, "/");
}

}  // namespace
