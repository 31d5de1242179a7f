// Real GTK windows with real WebKitGTK views against pages on loopback. These
// need a display: script/test.d/desktop.sh runs them under Xvfb; elsewhere
// they are skipped.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <future>

#include "commands/window/browser_window.h"
#include "commands/window/login_window.h"
#include "fakes/fake_login_pages.h"
#include "platform/gtk/gtk_thread.h"
#include "platform/gtk/gtk_window_host.h"
#include "support/temp_dir.h"

using namespace vextral;
using platform::gtk::GtkWindowHost;
using vextral::testing::FakeLoginPages;
using vextral::testing::TempDir;

namespace {

// One GTK thread for the whole test process: GTK cannot be started twice.
std::shared_ptr<GtkWindowHost> gtk_host() {
    // The static is initialised once, so a display that failed to open stays null for the whole
    // process and later tests skip too.
    static std::shared_ptr<GtkWindowHost> host = [] {
        std::promise<std::shared_ptr<GtkWindowHost>> ready;
        std::thread([&ready] {
            if (!gtk_init_check(nullptr, nullptr)) {
                ready.set_value(nullptr);
                return;
            }
            // The host is made on the thread that called gtk_init_check and goes on to run the
            // loop. The loop is left running, detached, for the rest of the process.
            ready.set_value(std::make_shared<GtkWindowHost>());
            gtk_main();
        }).detach();
        return ready.get_future().get();
    }();
    return host;
}

// Waits for `condition`, checking every 50 ms, for at most `limit`.
template <typename F>
bool eventually(F condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

// The pointer leads into the caller's vector and lasts only as long as that vector is left
// unchanged. With several cookies of one name the first is returned; with none, null, hence the
// ASSERT before each group of reads.
const platform::Cookie* find_cookie(const std::vector<platform::Cookie>& cookies, const std::string& name) {
    for (const auto& cookie : cookies) {
        if (cookie.name == name) return &cookie;
    }
    return nullptr;
}

class GtkWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Tested before gtk_host is called, so without a display no GTK thread is started. A skip
        // in SetUp also keeps the test body from running.
        if (!display || !*display) GTEST_SKIP() << "no display";
        host_ = gtk_host();
        if (!host_) GTEST_SKIP() << "the display does not open";
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        services_.windows = host_;
        // Points the window commands at the loopback pages instead of the real drive.
        services_.settings.drive_origin = pages_.origin();
        // Subscribed before the test acts, so an event sent early waits here until the test asks
        // for it.
        events_ = services_.events->subscribe();
    }

    // Calls a handler directly on the test's thread, without the registry or its pools. The
    // context names "main" as the calling window, whether or not such a window exists.
    services::CommandResult call(services::Handler handler, nlohmann::json args = nlohmann::json::object()) {
        common::CommandArgs command_args("test", std::move(args));
        services::CommandContext context{services_, platform::Window{"main", services_.events}};
        return handler(command_args, context);
    }

    // Does nothing unless VEXTRAL_SCREENSHOT_DIR is set, so ordinary runs do not pay for the
    // settling time. It captures the whole root window, not one window.
    void screenshot(const std::string& name, std::chrono::milliseconds settle = std::chrono::milliseconds(2500)) {
        const char* dir = std::getenv("VEXTRAL_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        std::this_thread::sleep_for(settle);  // let the page paint
        auto command = "import -window root '" + (std::filesystem::path(dir) / name).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    TempDir home_;
    FakeLoginPages pages_;
    // Shared with the static in gtk_host, so windows outlive the fixture: each test has to close
    // what it opened, or its labels stay taken for the next one.
    std::shared_ptr<GtkWindowHost> host_;
    services::AppServices services_;
    std::shared_ptr<platform::EventSubscription> events_;
};

TEST_F(GtkWindows, PageLoadsAndCookiesOfAWindowOfItsOwn) {
    // Page loads are reported while the test thread is polling, so both sides take this lock
    // around loads.
    std::mutex mutex;
    std::vector<std::pair<platform::PageLoad, std::string>> loads;
    ASSERT_TRUE(host_->create({.label = "probe",
                               .title = "probe",
                               .start_url = pages_.origin() + "/",
                               .data_dir = home_.path() / "probe",
                               .on_page_load = [&](platform::PageLoad event, const std::string& url) {
                                   std::lock_guard lock(mutex);
                                   loads.emplace_back(event, url);
                               }}));
    auto main_page = pages_.origin() + "/disk/main";
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        // The window starts at "/" and ends up on the main page, so the last entry is compared,
        // not the first. The empty check has to come before back().
        return !loads.empty() && loads.back() == std::make_pair(platform::PageLoad::Finished, main_page);
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(loads.front().first, platform::PageLoad::Started);
    }
    screenshot("drive-window.png");

    // The server's HttpOnly cookies and the page's own script cookie are all listed.
    std::vector<platform::Cookie> cookies;
    // Polled because a cookie can show up after the load has finished. An error counts as an empty
    // list and is simply tried again.
    ASSERT_TRUE(eventually([&] {
        cookies = host_->cookies_for("probe", main_page).value_or(std::vector<platform::Cookie>{});
        return find_cookie(cookies, "PANWEB") != nullptr;
    }));
    ASSERT_TRUE(find_cookie(cookies, "BDUSS"));
    EXPECT_EQ(find_cookie(cookies, "BDUSS")->value, FakeLoginPages::kBduss);
    EXPECT_TRUE(find_cookie(cookies, "BDUSS")->http_only);
    ASSERT_TRUE(find_cookie(cookies, "STOKEN"));
    EXPECT_TRUE(find_cookie(cookies, "STOKEN")->http_only);
    // An address that matches no cookie gives an empty list, not an error; compare the closed
    // window at the end of this test.
    EXPECT_TRUE(host_->cookies_for("probe", "http://other.test/").value().empty());

    // A cookie added with its flags reads back with them.
    ASSERT_TRUE(host_->add_cookie("probe", {.name = "ADDED", .value = "v", .domain = "127.0.0.1", .path = "/",
                                            .max_age_seconds = 60, .secure = true, .http_only = true}));
    // Read from the full list, so the check does not depend on whether a secure cookie matches a
    // plain http address.
    auto all = host_->all_cookies("probe");
    ASSERT_TRUE(all);
    ASSERT_TRUE(find_cookie(*all, "ADDED"));
    EXPECT_TRUE(find_cookie(*all, "ADDED")->secure);
    EXPECT_TRUE(find_cookie(*all, "ADDED")->http_only);

    EXPECT_TRUE(host_->exists("probe"));
    ASSERT_TRUE(host_->close("probe"));
    // close returns before the window has gone, so its disappearance has to be polled for.
    EXPECT_TRUE(eventually([&] { return !host_->exists("probe"); }));
    // Once the window is gone the same question is an error, which lets callers tell "no cookies"
    // from "no window".
    EXPECT_FALSE(host_->cookies_for("probe", main_page));
}

TEST_F(GtkWindows, TheLoginWindowCapturesTheDriveCookiesOnceAndCloses) {
    // A successful open answers JSON null, so the result is dereferenced and compared with
    // nullptr.
    ASSERT_EQ(*call(commands::window::open_baidu_login_window), nullptr);
    ASSERT_TRUE(host_->exists("baidu-login"));
    // A second open while the window exists is refused with a message, instead of making another
    // window.
    EXPECT_EQ(call(commands::window::open_baidu_login_window).error(), "登录窗口已打开");
    // The capture sends the event only while a main window exists.
    ASSERT_TRUE(host_->create({.label = "main", .title = "main", .width = 120, .height = 80,
                               .start_url = "about:blank", .data_dir = home_.path() / "main", .centred = false}));
    // Once the login step has set its cookies the drive's main page is on screen, and
    // the capture closes the window 3 s later.
    ASSERT_TRUE(eventually([&] {
        auto cookies = host_->cookies_for("baidu-login", pages_.origin() + "/");
        return cookies && find_cookie(*cookies, "BDUSS");
    }));
    // Shorter than the default 2500 ms, which would come too close to the 3 s after which the
    // window closes itself.
    screenshot("login-window.png", std::chrono::milliseconds(1200));
    // The sign-in stays in memory: nothing of it is written into the folder.
    EXPECT_TRUE(std::filesystem::is_empty(home_.path() / "vextral" / "login-webview"));

    auto event = events_->next(std::chrono::seconds(60));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "baidu-login-success");
    // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(event->payload_json),
              (nlohmann::json{{"bduss", FakeLoginPages::kBduss}, {"stoken", FakeLoginPages::kStoken}}));
    EXPECT_TRUE(eventually([&] { return !host_->exists("baidu-login"); }));
    // The folder goes once the window's web view has let go of it, a moment after the window.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(home_.path() / "vextral" / "login-webview"); }));
    ASSERT_TRUE(host_->close("main"));
    // A window called "main" that was made with plain create really goes on close; only one made
    // by create_main hides instead.
    EXPECT_TRUE(eventually([&] { return !host_->exists("main"); }));
}

TEST_F(GtkWindows, ABrowserWindowOpensSignedInAndItsFolderGoesWithIt) {
    ASSERT_EQ(*call(commands::window::open_baidu_browser_window,
                    {{"bduss", "b-value"}, {"stoken", "s-value"}, {"uk", 42}, {"username", "测试账号"}}),
              nullptr);
    std::string label;
    std::filesystem::path folder;
    // The window's label is not returned by the command, so it is taken from its folder, whose
    // name is the same. For uk 42 it starts with "baidu-browser-42-" and ends in a part the test
    // does not fix.
    for (auto& entry : std::filesystem::directory_iterator(home_.path() / "vextral" / "browser-multi")) {
        label = entry.path().filename().string();
        folder = entry.path();
    }
    ASSERT_TRUE(label.starts_with("baidu-browser-42-")) << label;
    auto all = host_->all_cookies(label);
    ASSERT_TRUE(all);
    ASSERT_TRUE(find_cookie(*all, "BDUSS"));
    ASSERT_TRUE(find_cookie(*all, "STOKEN"));
    EXPECT_TRUE(find_cookie(*all, "BDUSS")->secure);
    // The two cookies differ on purpose: BDUSS stays readable by page scripts, while STOKEN is
    // hidden from them.
    EXPECT_FALSE(find_cookie(*all, "BDUSS")->http_only);
    EXPECT_TRUE(find_cookie(*all, "STOKEN")->secure);
    EXPECT_TRUE(find_cookie(*all, "STOKEN")->http_only);
    // The domain follows drive_origin, which is the loopback server here.
    EXPECT_EQ(find_cookie(*all, "STOKEN")->domain, "127.0.0.1");

    ASSERT_TRUE(host_->close(label));
    // The folder may go later than the window, so this waits for the folder itself.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(folder); }));
}

TEST_F(GtkWindows, TheMainWindowHidesOnCloseAndComesBack) {
    ASSERT_TRUE(host_->create_main({.start_url = pages_.origin() + "/app", .data_dir = home_.path() / "main-webview"}));
    // Looks the window up afresh on the GTK thread each time. It needs an existing main window, so
    // it must not be called after the destroy below.
    auto visible = [&] {
        return platform::gtk::on_gtk([&] { return gtk_widget_get_visible(GTK_WIDGET(host_->native_window("main"))) != 0; });
    };
    auto size = [&] {
        return platform::gtk::on_gtk([&] {
            int w = 0, h = 0;
            gtk_window_get_size(GTK_WINDOW(host_->native_window("main")), &w, &h);
            return std::make_pair(w, h);
        });
    };
    EXPECT_TRUE(visible());
    // No size was passed to create_main, so this is its default.
    EXPECT_EQ(size(), std::make_pair(1280, 800));
    EXPECT_FALSE(platform::gtk::on_gtk([&] { return gtk_window_get_decorated(GTK_WINDOW(host_->native_window("main"))) != 0; }));
    screenshot("main-window.png");
    // Resizing works, and the minimum size holds against a smaller request.
    auto resize = [&](int w, int h) {
        platform::gtk::on_gtk([&] {
            gtk_window_resize(GTK_WINDOW(host_->native_window("main")), w, h);
            return true;
        });
    };
    // Above the minimum of 1200 by 720 in both directions, so the request is met as it stands.
    resize(1250, 760);
    EXPECT_TRUE(eventually([&] { return size() == std::make_pair(1250, 760); }));
    resize(800, 600);
    // Looks for a breach for a whole second, about 20 checks, because a resize takes effect some
    // time after the request. When the minimum holds, the full second is always spent.
    EXPECT_FALSE(eventually([&] { return size().first < 1200 || size().second < 720; }, std::chrono::seconds(1)));

    // A close request of the window manager hides the window; it stays findable.
    ASSERT_TRUE(host_->close("main"));
    EXPECT_TRUE(eventually([&] { return !visible(); }));
    // Hidden is not closed: the label still resolves, which is what lets show and focus bring the
    // window back.
    EXPECT_TRUE(host_->exists("main"));
    ASSERT_TRUE(host_->show("main"));
    ASSERT_TRUE(host_->focus("main"));
    EXPECT_TRUE(visible());
    ASSERT_TRUE(host_->hide("main"));
    EXPECT_FALSE(visible());
    ASSERT_TRUE(host_->show("main"));
    EXPECT_TRUE(visible());
    EXPECT_EQ(host_->navigate("nothing", "about:blank").error(), "窗口不存在: nothing");

    platform::gtk::on_gtk([&] {
        // Since close only hides this window, it is destroyed directly. The host has to notice
        // that by itself and drop the label, which also frees "main" for other tests.
        gtk_widget_destroy(GTK_WIDGET(host_->native_window("main")));
        return true;
    });
    EXPECT_FALSE(host_->exists("main"));
}

}  // namespace

namespace {

// Without a portal the chooser is a GTK dialog of this process; the test answers it as the user would.
TEST_F(GtkWindows, TheFolderChooserAnswersTheFolderOrNothing) {
    auto folder = home_.path() / "picked";
    std::filesystem::create_directories(folder);
    // Polls until the chooser is visible and has loaded its start folder, then sends it the
    // response. False means that no such dialog turned up within the time limit.
    auto respond = [&](int response) {
        return eventually([&] {
            return platform::gtk::on_gtk([&] {
                GList* windows = gtk_window_list_toplevels();
                bool answered = false;
                // Stops at the first dialog answered, so one call sends one response.
                for (GList* item = windows; item && !answered; item = item->next) {
                    if (!GTK_IS_FILE_CHOOSER_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
                    // The dialog opens on the start folder once it has loaded it.
                    char* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(item->data));
                    // The current folder can still be null while the dialog is loading; the next
                    // poll then tries again.
                    bool ready = current && folder == current;
                    g_free(current);
                    if (!ready) continue;
                    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(item->data)), "选择数据存储目录");
                    gtk_dialog_response(GTK_DIALOG(item->data), response);
                    answered = true;
                }
                // Frees only the list: the windows in it belong to GTK. The loop leaves through
                // its condition and not by a return, so this line is always reached.
                g_list_free(windows);
                return answered;
            });
        });
    };

    // choose_folder does not return until the dialog is answered, so it runs on a thread of its
    // own while this one plays the user.
    auto chosen = std::async(std::launch::async, [&] { return host_->choose_folder("选择数据存储目录", folder); });
    ASSERT_TRUE(respond(GTK_RESPONSE_ACCEPT));
    auto answer = chosen.get();
    // There are two layers: the outer result says whether the chooser worked, the inner optional
    // whether a folder was picked.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value_or(""), folder);

    auto cancelled = std::async(std::launch::async, [&] { return host_->choose_folder("选择数据存储目录", folder); });
    ASSERT_TRUE(respond(GTK_RESPONSE_CANCEL));
    auto none = cancelled.get();
    ASSERT_TRUE(none);
    // Cancelling is therefore a success with nothing inside, not an error.
    EXPECT_FALSE(none->has_value());
}

}  // namespace
