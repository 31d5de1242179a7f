#include "commands/window/login_window.h"

#include <chrono>

#include "commands/window/window_folders.h"
#include "file_api/account.h"
#include "platform/logging.h"
#include "runtime/background_task.h"

namespace vextral::commands::window {
namespace {
constexpr const char* kLog = "vextral";
constexpr const char* kHeadlessLogin = "无头模式下无法打开登录窗口，请改用粘贴 Cookie 的方式添加账号";

// The account the login window signed in to, read from its cookies; the last
// cookie of a name wins, as the web view lists them.
file_api::Account pick_login_cookies(const std::vector<platform::Cookie>& cookies) {
    file_api::Account found;
    for (const auto& cookie : cookies) {
        if (cookie.name == "BDUSS") found.bduss = cookie.value;
        if (cookie.name == "STOKEN") found.stoken = cookie.value;
    }
    return found;
}

void finish_login(const LoginCapture& capture, const std::string& label, const file_api::Account& found) {
    if (capture.windows->exists(platform::kMainWindow)) {
        capture.events->emit("baidu-login-success", {{"bduss", found.bduss}, {"stoken", found.stoken}});
    }
    (void)capture.windows->close(label);
    remove_quietly(login_data_dir());
    logging::info(kLog, "已清理登录临时数据目录");
}
}  // namespace

services::CommandResult open_baidu_login_window(const common::CommandArgs&, services::CommandContext& context) {
    auto& services = context.services;
    if (!services.windows->can_open_windows()) return services::command_error(kHeadlessLogin);
    if (services.windows->exists(kLoginWindow)) return services::command_error("登录窗口已打开");

    auto folder = login_data_dir();
    remove_quietly(folder);
    if (auto made = make_private_dir(folder); !made) {
        return services::command_error(fmt::format("创建登录临时目录失败: {}", made.error()));
    }
    logging::info(kLog, "登录窗口使用独立数据目录: {}", folder.string());

    auto start = parse_web_address(services.settings.drive_origin + "/");
    if (!start) return services::command_error(fmt::format("URL 解析失败: {}", start.error()));

    // The window's handler holds the host weakly: the host owns the window and with it the handler.
    std::weak_ptr<platform::WindowHost> host = services.windows;
    platform::WindowSpec spec{
        .label = kLoginWindow,
        .title = "百度网盘登录",
        .width = 800,
        .height = 600,
        .start_url = services.settings.drive_origin + "/",
        .data_dir = folder,
        // The sign-in lives in memory: the drive's cookies never reach the disk, and the
        // folder holds nothing that could outlast the window.
        .ephemeral = true,
        .centred = true,
        .on_page_load = [host, events = services.events, clock = services.clock,
                         drive = *start](platform::PageLoad, const std::string& url) {
            if (auto windows = host.lock()) on_login_page_load({windows, events, clock, drive}, kLoginWindow, url);
        },
    };
    if (auto created = services.windows->create(spec); !created) {
        return services::command_error(fmt::format("创建登录窗口失败: {}", created.error()));
    }
    return nullptr;
}

services::CommandResult close_login_window(const common::CommandArgs&, services::CommandContext& context) {
    auto& windows = *context.services.windows;
    if (windows.exists(kLoginWindow)) (void)windows.close(kLoginWindow);
    remove_quietly(login_data_dir());
    return nullptr;
}

void on_login_page_load(const LoginCapture& capture, const std::string& label, const std::string& url) {
    if (!is_drive_main_page(capture.drive, url)) return;
    runtime::spawn_background("handle_login_webview", [capture, label] { handle_login_webview(capture, label); });
}

void handle_login_webview(const LoginCapture& capture, const std::string& label) {
    capture.clock->sleep_for(std::chrono::seconds(3), runtime::CancellationToken());
    if (!capture.windows->exists(label)) return;

    // Only the drive's own cookies count: no other site visited in the window can plant a login.
    auto main_page = capture.drive;
    main_page.path = "/disk/main";
    auto cookies = capture.windows->cookies_for(label, main_page.origin() + main_page.path);
    if (!cookies) {
        logging::error(kLog, "获取 cookie 失败: {}", cookies.error());
        return;
    }
    auto found = pick_login_cookies(*cookies);
    logging::info(kLog, "提取到 BDUSS 长度: {}, STOKEN 长度: {}", found.bduss.size(), found.stoken.size());
    if (found.bduss.empty() || found.stoken.empty()) {
        logging::warn(kLog, "BDUSS 或 STOKEN 为空 (bduss_len={}, stoken_len={})", found.bduss.size(),
                      found.stoken.size());
        return;
    }
    finish_login(capture, label, found);
}

}  // namespace vextral::commands::window
