/*
 * Drives the window commands directly against a fake host, then through a registry built on the
 * real command table, and last against a headless host. Handlers and assertions share one host
 * object: a handler changes a window through the services, and the test reads that window's state
 * back from windows_. Errors travel the other way, planted in the fake host and expected unchanged
 * in the command's result. The registry test adds what a direct call leaves out, which is argument
 * checking, worker pools and answers as JSON text.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/command_table.h"
#include "app/registry.h"
#include "commands/window/main_window_commands.h"
#include "platform/headless_window_host.h"
#include "window_test_support.h"

using namespace vextral;
using namespace vextral::commands::window;
using vextral::testing::WindowCommandTest;

namespace {

// The base constructor has already put the fake host into the services when the main window is
// opened here. call() passes a window labelled "main", so without this step the handlers would
// have no open window to act on.
class MainWindowCommands : public WindowCommandTest {
protected:
    MainWindowCommands() { windows_->open_main(); }
};

TEST_F(MainWindowCommands, MinimiseMaximiseAndCloseActOnTheCallingWindow) {
    EXPECT_EQ(*call(window_minimize), nullptr);
    EXPECT_TRUE(windows_->window("main").minimized);

    // One command serves both directions, so it is called twice: minimized stays out of it, and
    // maximized goes from false to true and back to false.
    EXPECT_EQ(*call(window_toggle_maximize), nullptr);
    EXPECT_TRUE(windows_->window("main").maximized);
    EXPECT_EQ(*call(window_toggle_maximize), nullptr);
    EXPECT_FALSE(windows_->window("main").maximized);

    // Closing from the title bar only hides: the window is still there to be shown again.
    EXPECT_EQ(*call(window_close), nullptr);
    EXPECT_FALSE(windows_->window("main").visible);
    EXPECT_EQ(*call(check_window_exists, {{"label", "main"}}), true);
}

TEST_F(MainWindowCommands, FrameworkFailuresBecomeTheCommandsError) {
    struct Case {
        const char* operation;
        services::Handler handler;
    } cases[] = {{"minimize", window_minimize}, {"toggle_maximize", window_toggle_maximize}, {"hide", window_close}};
    for (const auto& c : cases) {
        // The failure is planted under the host's operation name, not the command's. window_close
        // is therefore failed through "hide", the operation it uses.
        windows_->fail_next(c.operation, "X11 said no");
        auto result = call(c.handler);
        // The fatal check comes first because error() may only be read from a result that holds
        // one.
        ASSERT_FALSE(result) << c.operation;
        EXPECT_EQ(result.error(), "X11 said no");
    }
}

TEST_F(MainWindowCommands, CheckWindowExistsMatchesTheExactLabel) {
    ASSERT_TRUE(windows_->create({.label = "baidu-login"}));
    EXPECT_EQ(*call(check_window_exists, {{"label", "baidu-login"}}), true);
    EXPECT_EQ(*call(check_window_exists, {{"label", "Baidu-login"}}), false);
    EXPECT_EQ(*call(check_window_exists, {{"label", "baidu-login "}}), false);
    // A close by the user removes the window from the host, unlike window_close above, which
    // leaves it there hidden. The label therefore stops being found.
    windows_->user_close("baidu-login");
    EXPECT_EQ(*call(check_window_exists, {{"label", "baidu-login"}}), false);
}

// Through the registry and the real table: the rows exist, run asynchronously, and a
// missing or non-text label is the registry's argument error.
TEST_F(MainWindowCommands, TableRowsAndArgumentErrors) {
    auto services = std::make_shared<services::AppServices>();
    services->windows = windows_;
    runtime::WorkerPool serial("serial", 1), pool("pool", 4);
    app::Registry registry(services, app::command_table(), serial, pool);
    auto invoke = [&](const std::string& name, nlohmann::json payload) {
        // The promise lives on this stack frame and the callback refers to it, so the lambda waits
        // in get() for the answer before it returns. A call that was not taken is not waited for,
        // since get() blocks until an answer is set.
        std::promise<std::pair<bool, std::string>> answer;
        bool taken = registry.invoke_handler(name, payload, false, {"main", services->events},
                                             [&](bool ok, std::string json) { answer.set_value({ok, json}); });
        EXPECT_TRUE(taken) << name;
        return taken ? answer.get_future().get() : std::pair<bool, std::string>{false, ""};
    };
    for (auto name : {"window_minimize", "window_toggle_maximize", "window_close", "check_window_exists",
                      "open_baidu_login_window", "close_login_window", "open_baidu_browser_window"}) {
        auto spec = std::ranges::find(app::command_table(), std::string_view(name), &services::CommandSpec::name);
        ASSERT_NE(spec, app::command_table().end()) << name;
        EXPECT_EQ(spec->kind, services::CommandKind::Asynchronous) << name;
        // A window command never waits behind calls stalled on the drive.
        EXPECT_NE(std::ranges::find(app::local_commands(), std::string_view(name)), app::local_commands().end()) << name;
    }
    EXPECT_EQ(invoke("check_window_exists", {{"label", "main"}}), std::make_pair(true, std::string("true")));
    EXPECT_EQ(invoke("check_window_exists", nlohmann::json::object()).second,
              R"("invalid args `label` for command `check_window_exists`: command check_window_exists missing required key label")");
    EXPECT_FALSE(invoke("check_window_exists", {{"label", 7}}).first);
    // The pools are stopped while registry and services still exist. Left to the end of the scope,
    // the registry would be destroyed before them, as it was declared later.
    pool.shutdown();
    serial.shutdown();
}

class HeadlessWindowCommands : public WindowCommandTest {
protected:
    // Only the pointer in services_ is replaced. windows_ still names the fake host, so tests on
    // this fixture must look at services_.windows.
    HeadlessWindowCommands() { services_.windows = std::make_shared<platform::HeadlessWindowHost>(); }
};

TEST_F(HeadlessWindowCommands, MainWindowCommandsAnswerNullAndDoNothing) {
    EXPECT_EQ(*call(window_minimize), nullptr);
    EXPECT_EQ(*call(window_toggle_maximize), nullptr);
    EXPECT_EQ(*call(window_close), nullptr);
    EXPECT_EQ(*call(check_window_exists, {{"label", "main"}}), true);
    EXPECT_EQ(*call(check_window_exists, {{"label", "baidu-login"}}), false);
    EXPECT_EQ(services_.windows->choose_folder("选择数据存储目录", "/tmp").error(),
              "无头模式下无法打开文件夹选择窗口，请直接输入路径");
}

}  // namespace
