#pragma once
// The drive's login window: the user signs in on the drive's own pages in a
// window with a data folder of its own; once the drive's main page loads, its
// cookies BDUSS and STOKEN go to the interface as "baidu-login-success", and
// the window and its folder are removed. Nothing of the cookies is kept here.

#include <memory>
#include <string>

#include "services/command.h"
#include "commands/window/web_address.h"
#include "platform/event_hub.h"
#include "platform/window_host.h"
#include "runtime/clock.h"

namespace vextral::commands::window {

inline constexpr const char* kLoginWindow = "baidu-login";

[[nodiscard]] services::CommandResult open_baidu_login_window(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult close_login_window(const common::CommandArgs& args, services::CommandContext& context);

// What a capture needs; shared so the tasks outlive the command that started them.
struct LoginCapture {
    std::shared_ptr<platform::WindowHost> windows;
    std::shared_ptr<platform::EventHub> events;
    std::shared_ptr<runtime::Clock> clock;
    WebAddress drive;
};

// Called for each page-load notice of the login window; starts a capture on the drive's main page.
void on_login_page_load(const LoginCapture& capture, const std::string& label, const std::string& url);
// Waits 3 s, then reads the drive's cookies of the window `label` and hands them on.
void handle_login_webview(const LoginCapture& capture, const std::string& label);

}  // namespace vextral::commands::window
