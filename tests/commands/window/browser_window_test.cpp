/*
 * Exercises the command that opens a signed-in drive window for one account, and the watcher that
 * deletes the window's data folder afterwards. The window host and the clock are fakes: the
 * command runs on a worker thread while the test thread moves the clock past its wait. Tests then
 * recover the window's label from the host's recorded calls and use it to look up the window, its
 * cookies and its folder. Failures are injected into the host, and the error texts and the log are
 * compared with what the command was given.
 */
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include <fmt/format.h>

#include "commands/window/browser_window.h"
#include "platform/headless_window_host.h"
#include "window_test_support.h"

using namespace vextral;
using namespace vextral::commands::window;
using vextral::testing::WindowCommandTest;

namespace {

class BrowserWindow : public WindowCommandTest {
protected:
    // Both cookie values contain the word "secret", so one search of the log covers the two of
    // them.
    nlohmann::json account(std::int64_t uk = 123) {
        return {{"bduss", "bduss-secret"}, {"stoken", "stoken-secret"}, {"uk", uk}, {"username", "小明"}};
    }

    // Runs the command on a worker while this thread plays the 500 ms wait on the fake clock.
    services::CommandResult open(nlohmann::json args) {
        // The lambda refers to args, which is this function's own copy and outlives the worker
        // because get() below waits for it.
        auto answer = std::async(std::launch::async, [&] { return call(open_baidu_browser_window, args); });
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            // Time moves only while somebody sleeps on the clock. Calls that fail before the wait
            // never sleep, and the loop ends when their answer is ready.
            if (clock_->sleepers() > 0) clock_->advance(std::chrono::milliseconds(500));
        }
        return answer.get();
    }

    // Returns the label of the latest recorded creation, or an empty string if there was none. The
    // prefix "create " is 7 characters long, so the rest is the label.
    std::string last_label() {
        std::string label;
        for (const auto& c : windows_->calls()) {
            if (c.starts_with("create ")) label = c.substr(7);
        }
        return label;
    }

    // Takes the digits after the last dash: "baidu-browser-123-7" gives 7. A label without digits
    // there makes stoull throw.
    static std::uint64_t number_of(const std::string& label) {
        return std::stoull(label.substr(label.rfind('-') + 1));
    }
};

TEST_F(BrowserWindow, OpensSignedInOnTheDrivesMainPage) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(*open(account()), nullptr);
    auto log = ::testing::internal::GetCapturedStderr();

    auto label = last_label();
    ASSERT_TRUE(std::regex_match(label, std::regex("baidu-browser-123-[0-9]+"))) << label;
    auto window = windows_->window(label);
    auto folder = app_data() / "browser-multi" / label;
    EXPECT_EQ(window.spec.title, "小明 - 百度网盘");
    EXPECT_EQ(window.spec.width, 1200);
    EXPECT_EQ(window.spec.height, 800);
    // The window starts blank because the cookies have to be in place before the drive's page
    // loads; the command navigates to it afterwards.
    EXPECT_EQ(window.spec.start_url, "about:blank");
    EXPECT_EQ(window.spec.data_dir, folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(window.url, "https://pan.example.test/disk/main");

    ASSERT_EQ(window.cookies.size(), 2u);
    const auto& bduss = window.cookies[0];
    const auto& stoken = window.cookies[1];
    EXPECT_EQ(bduss.name, "BDUSS");
    EXPECT_EQ(bduss.value, "bduss-secret");
    EXPECT_TRUE(bduss.secure);
    // The two cookies differ here: page scripts can read BDUSS but not STOKEN.
    EXPECT_FALSE(bduss.http_only);
    EXPECT_EQ(stoken.name, "STOKEN");
    EXPECT_EQ(stoken.value, "stoken-secret");
    EXPECT_TRUE(stoken.secure);
    EXPECT_TRUE(stoken.http_only);
    for (const auto& cookie : window.cookies) {
        EXPECT_EQ(cookie.domain, "pan.example.test");
        EXPECT_EQ(cookie.path, "/");
        // Thirty days in seconds, so the cookies are persistent and not bound to the session.
        EXPECT_EQ(cookie.max_age_seconds, 2'592'000);
    }
    EXPECT_NE(log.find(fmt::format("浏览器多开: 小明 (label={}, dir={})", label, folder.string())), std::string::npos) << log;
    auto set = log.find("Cookie 设置成功，开始导航");
    auto named = log.find("已为 小明 设置 cookie，开始导航");
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(set, named);
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(BrowserWindow, NumbersContinueAcrossCallsAndAccounts) {
    ASSERT_TRUE(open(account(123)));
    auto first = last_label();
    ASSERT_TRUE(open(account(123)));
    auto second = last_label();
    ASSERT_TRUE(open(account(456)));
    auto third = last_label();
    // The counter is shared by the accounts, and only differences are checked because its starting
    // value is not fixed. If the first window gets 5, the second gets 6, and account 456 continues
    // with 7.
    EXPECT_EQ(second, fmt::format("baidu-browser-123-{}", number_of(first) + 1));
    EXPECT_EQ(third, fmt::format("baidu-browser-456-{}", number_of(first) + 2));
    EXPECT_NE(windows_->window(first).spec.data_dir, windows_->window(second).spec.data_dir);
}

TEST_F(BrowserWindow, FailureTextsCarryNoCookieValue) {
    // A case either makes one host operation fail, lets a cookie vanish without an error, or
    // passes a value with a forbidden character. The vanished cookie is noticed because the
    // command reads the cookies back before navigating. A semicolon or a line break is refused
    // since it would end the value inside a cookie header.
    struct Case {
        std::string operation;  // empty: no injected failure
        std::string dropped;    // a cookie the web view silently refuses
        nlohmann::json args;
        std::string error;
    } cases[] = {
        {"create", "", account(), "创建浏览器窗口失败: boom"},
        {"add_cookie:BDUSS", "", account(), "设置 BDUSS cookie 失败: boom"},
        {"add_cookie:STOKEN", "", account(), "设置 STOKEN cookie 失败: boom"},
        {"all_cookies", "", account(), "读取 cookie 失败: boom"},
        {"navigate", "", account(), "导航失败: boom"},
        {"", "STOKEN", account(), "Cookie 设置失败（BDUSS=OK, STOKEN=缺失）"},
        {"", "BDUSS", account(), "Cookie 设置失败（BDUSS=缺失, STOKEN=OK）"},
        {"", "", {{"bduss", "a; STOKEN=x"}, {"stoken", "s"}, {"uk", 1}, {"username", "u"}},
         "设置 BDUSS cookie 失败: Cookie 值包含非法字符"},
        {"", "", {{"bduss", "b"}, {"stoken", "s\r\nX: y"}, {"uk", 1}, {"username", "u"}},
         "设置 STOKEN cookie 失败: Cookie 值包含非法字符"},
    };
    for (const auto& c : cases) {
        // A new host for each case keeps earlier windows and injected failures out. The services
        // must receive the same object, because the command acts on that one and the checks read
        // windows_.
        windows_ = std::make_shared<vextral::testing::FakeWindowHost>();
        services_.windows = windows_;
        if (!c.operation.empty()) windows_->fail_next(c.operation, "boom");
        if (!c.dropped.empty()) windows_->drop_cookie_named(c.dropped);
        auto result = open(c.args);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error(), c.error);
        // A window that failed after it was created stays open.
        if (c.operation != "create") {
            EXPECT_TRUE(windows_->exists(last_label())) << c.error;
        }
    }
    // A table row can drop one cookie, so the case with both missing is built by hand.
    windows_ = std::make_shared<vextral::testing::FakeWindowHost>();
    services_.windows = windows_;
    windows_->drop_cookie_named("BDUSS");
    windows_->drop_cookie_named("STOKEN");
    EXPECT_EQ(open(account()).error(), "Cookie 设置失败（BDUSS=缺失, STOKEN=缺失）");
}

TEST_F(BrowserWindow, HeadlessRefusesWithAClearText) {
    services_.windows = std::make_shared<platform::HeadlessWindowHost>();
    auto result = open(account());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "无头模式下无法打开浏览器窗口");
    // The refusal comes before the data folder is created, so nothing is left to clean up.
    EXPECT_FALSE(std::filesystem::exists(app_data() / "browser-multi"));
}

TEST_F(BrowserWindow, WatcherDeletesTheFolderOnceTheWindowIsGone) {
    auto folder = app_data() / "browser-multi" / "baidu-browser-9-99";
    std::filesystem::create_directories(folder / "WebsiteData");
    ASSERT_TRUE(windows_->create({.label = "baidu-browser-9-99"}));
    // The window disappears at the third lookup. The watcher has then spent 6 seconds, which fits
    // a wait of 2 seconds ahead of each lookup.
    windows_->user_close_at_lookup("baidu-browser-9-99", 3);
    // The watcher runs on this thread, so nobody else could advance the clock while it sleeps.
    clock_->set_auto_advance(true);
    auto start = clock_->now();

    ::testing::internal::CaptureStderr();
    cleanup_browser_temp_dirs(windows_, clock_, "baidu-browser-9-99", folder);
    auto log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(clock_->now() - start, std::chrono::seconds(6));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_NE(log.find("已清理浏览器多开临时目录: " + folder.string()), std::string::npos) << log;
}

}  // namespace
