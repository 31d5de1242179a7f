/*
 * Checks an address of the page against four schemes, then starts the desktop's opener with it or,
 * in headless mode, returns it in the answer. The check comes before both, so a refused address
 * reaches neither.
 */
#include "plugins/opener_plugin.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "platform/quiet_spawn.h"

extern char** environ;

namespace vextral::plugins {
namespace {
std::string lower_scheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(url.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// Starts xdg-open with the address as its one argument.
[[nodiscard]] PluginResult launch(const std::string& url) {
    platform::QuietSpawn spawn(false);
    std::string program = "xdg-open";
    std::string argument = url;
    // argv takes mutable, null-terminated strings and ends with a null pointer, hence the local
    // copies.
    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program.c_str(), spawn.files(), spawn.attributes(), argv.data(), environ);
    // posix_spawnp returns its error number, so errno is not consulted.
    if (error != 0) return std::unexpected(fmt::format("打开链接失败: {}", std::strerror(error)));
    // xdg-open hands the address on and ends soon; reap it so no zombie stays.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return nullptr;
}
}  // namespace

bool is_openable_url(std::string_view url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    auto scheme = lower_scheme(url);
    // The added 1 skips the colon: "mailto:a@b" leaves "a@b".
    auto rest = url.substr(scheme.size() + (scheme.empty() ? 0 : 1));
    if (scheme == "http" || scheme == "https") return rest.starts_with("//") && rest.size() > 2;
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

void install_opener_plugin(PluginRouter& router, const PluginEnvironment& environment) {
    router.add("plugin:opener|open_url", [headless = environment.headless](const common::CommandArgs& args) -> PluginResult {
        auto url = args.text("url");
        if (!is_openable_url(url)) return std::unexpected("无法打开该链接: 只允许 http、https、mailto 和 tel 地址");
        if (headless) return nlohmann::ordered_json{{"openInPage", url}};
        return launch(url);
    });
}

}  // namespace vextral::plugins
