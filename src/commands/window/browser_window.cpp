/*
 * Opens a separate browser window that is already signed in. The command makes a label, a data
 * folder named from it and a blank window, then sets the cookies, reads them back and moves the
 * window to the drive's main page. The order matters: cookies can only be set on a window that
 * exists, and must be there before the first drive page loads. After a successful sign-in a
 * background task watches the label and removes the folder. The label links all the steps, and a
 * process-wide counter keeps it unique.
 */
#include "commands/window/browser_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "commands/account_args.h"
#include "commands/window/web_address.h"
#include "commands/window/window_folders.h"
#include "platform/logging.h"
#include "runtime/background_task.h"

namespace vextral::commands::window {
namespace {
constexpr const char* kLog = "vextral";
constexpr const char* kHeadlessBrowser = "无头模式下无法打开浏览器窗口";
// In seconds: 30 days of 86,400 seconds each make 2,592,000.
constexpr std::int64_t kCookieMaxAge = 2'592'000;

// Atomic because commands may ask for labels at the same time; two windows sharing a number and
// `uk` would also share a data folder.
std::atomic<std::uint64_t> browser_counter{1};

// A value that would end the cookie or start another one in a Cookie header.
bool is_plain_cookie_value(const std::string& value) {
    // Taking each byte as unsigned matters: where char is signed, bytes from 0x80 up would be
    // negative and so count as control characters. "ab=1" passes, while "ab;c" and "a b" do not.
    return std::ranges::none_of(value, [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == ';' || c == ','; });
}

// Both account cookies go through here, so a bad value is turned away before the window host sees
// it.
platform::WindowStatus add_account_cookie(platform::WindowHost& windows, const std::string& label,
                                          platform::Cookie cookie) {
    if (!is_plain_cookie_value(cookie.value)) return std::unexpected(std::string("Cookie 值包含非法字符"));
    return windows.add_cookie(label, cookie);
}

// Looks at the name alone; it shows that a cookie is present, not that its value is the one just
// set.
bool has_cookie(const std::vector<platform::Cookie>& cookies, const std::string& name) {
    return std::ranges::any_of(cookies, [&](const platform::Cookie& c) { return c.name == name; });
}

services::CommandResult sign_in_and_navigate(services::AppServices& services, const std::string& label,
                                        const std::string& username, const WebAddress& drive,
                                        const file_api::Account& account) {
    auto& windows = *services.windows;
    // One cookie object serves for both: domain, path, age and the secure flag are set once, then
    // name and value are replaced. `http_only` is switched on only after the first has been added,
    // so reordering the two blocks would change the flags of the BDUSS cookie.
    platform::Cookie cookie{.domain = drive.host, .path = "/", .max_age_seconds = kCookieMaxAge, .secure = true};
    cookie.name = "BDUSS";
    cookie.value = account.bduss;
    if (auto added = add_account_cookie(windows, label, cookie); !added) {
        return services::command_error(fmt::format("设置 BDUSS cookie 失败: {}", added.error()));
    }
    cookie.name = "STOKEN";
    cookie.value = account.stoken;
    cookie.http_only = true;
    if (auto added = add_account_cookie(windows, label, cookie); !added) {
        return services::command_error(fmt::format("设置 STOKEN cookie 失败: {}", added.error()));
    }

    // Without this pause the cookies would be read back straight after being set. The token is a
    // new one that nobody else holds, so the wait cannot be cut short through it.
    services.clock->sleep_for(std::chrono::milliseconds(500), runtime::CancellationToken());
    auto cookies = windows.all_cookies(label);
    if (!cookies) return services::command_error(fmt::format("读取 cookie 失败: {}", cookies.error()));
    bool bduss_ok = has_cookie(*cookies, "BDUSS");
    bool stoken_ok = has_cookie(*cookies, "STOKEN");
    // Both must be present. If only the second is missing, the message reads BDUSS=OK, STOKEN=缺失,
    // which tells the caller which one failed.
    if (!bduss_ok || !stoken_ok) {
        return services::command_error(fmt::format("Cookie 设置失败（BDUSS={}, STOKEN={}）", bduss_ok ? "OK" : "缺失",
                                              stoken_ok ? "OK" : "缺失"));
    }
    logging::info(kLog, "Cookie 设置成功，开始导航");
    logging::info(kLog, "已为 {} 设置 cookie，开始导航", username);

    // Parsed only to catch a malformed address with a clear message; the navigation below uses the
    // plain string.
    auto main_page = parse_web_address(services.settings.drive_origin + "/disk/main");
    if (!main_page) return services::command_error(fmt::format("URL 解析失败: {}", main_page.error()));
    if (auto moved = windows.navigate(label, services.settings.drive_origin + "/disk/main"); !moved) {
        return services::command_error(fmt::format("导航失败: {}", moved.error()));
    }
    return nullptr;
}
}  // namespace

std::string next_browser_label(std::int64_t uk) {
    // fetch_add returns the value before the increment. With `uk` 42 the first label is
    // baidu-browser-42-1; a following call with `uk` 7 gives baidu-browser-7-2, as the count is
    // shared by all accounts.
    return fmt::format("baidu-browser-{}-{}", uk, browser_counter.fetch_add(1));
}

services::CommandResult open_baidu_browser_window(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    auto uk = args.i64("uk");
    auto username = args.text("username");
    auto& services = context.services;

    auto label = next_browser_label(uk);
    // The label is already taken at this point, so a refusal here uses up a number; gaps in the
    // numbering are normal. No folder has been made yet.
    if (!services.windows->can_open_windows()) return services::command_error(kHeadlessBrowser);
    auto folder = browser_data_dir(label);
    if (auto made = make_private_dir(folder); !made) {
        return services::command_error(fmt::format("创建浏览器临时目录失败: {}", made.error()));
    }
    logging::info(kLog, "浏览器多开: {} (label={}, dir={})", username, label, folder.string());

    // Parsed for its host, which becomes the domain of both cookies.
    auto drive = parse_web_address(services.settings.drive_origin + "/");
    if (!drive) return services::command_error(fmt::format("URL 解析失败: {}", drive.error()));
    platform::WindowSpec spec{.label = label,
                              .title = fmt::format("{} - 百度网盘", username),
                              .width = 1200,
                              .height = 800,
                              .start_url = "about:blank",
                              .data_dir = folder,
                              .centred = true};
    if (auto created = services.windows->create(spec); !created) {
        return services::command_error(fmt::format("创建浏览器窗口失败: {}", created.error()));
    }

    auto answer = sign_in_and_navigate(services, label, username, *drive, account);
    if (!answer) return answer;
    // Everything is captured by value because the task outlives this call: the shared pointers
    // keep the window host and clock alive, and the label and folder are copies. The command
    // answers without waiting for it.
    runtime::spawn_background("cleanup_browser_temp_dirs", [windows = services.windows, clock = services.clock,
                                                             label, folder] {
        cleanup_browser_temp_dirs(windows, clock, label, folder);
    });
    return nullptr;
}

void cleanup_browser_temp_dirs(std::shared_ptr<platform::WindowHost> windows, std::shared_ptr<runtime::Clock> clock,
                               std::string label, std::filesystem::path folder) {
    // Sleeps before looking, so the folder stays for at least 2 seconds. A window closed after 5
    // seconds is still there at the looks at 2 and 4, and the folder goes at about 6. It must not
    // go earlier, as the open window keeps its data there.
    do {
        clock->sleep_for(std::chrono::seconds(2), runtime::CancellationToken());
    } while (windows->exists(label));
    remove_quietly(folder);
    logging::info(kLog, "已清理浏览器多开临时目录: {}", folder.string());
}

}  // namespace vextral::commands::window
