/*
 * Finds the module beside the running executable, opens it, looks up its entry function and
 * compares versions before handing out the table. A step that fails ends the call with its own
 * message.
 */
#include "platform/desktop_shell_loader.h"

#include <dlfcn.h>

#include <filesystem>

#include <fmt/format.h>

namespace vextral::platform {
namespace {
using EntryPoint = const DesktopShell* (*)();

std::string loader_error() {
    const char* text = dlerror();
    return text ? text : "";
}
}  // namespace

std::expected<const DesktopShell*, std::string> load_desktop_shell() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(fmt::format("无法确定程序所在的文件夹: {}", error.message()));
    const auto path = program.parent_path() / kDesktopModuleFile;

    // RTLD_NOW resolves the module's functions here, so a missing one is an error text now and not
    // a crash at a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return std::unexpected(fmt::format("无法载入桌面模块: {}", loader_error()));
    auto entry = reinterpret_cast<EntryPoint>(dlsym(module, kDesktopShellEntry));
    if (!entry) return std::unexpected(fmt::format("桌面模块无效: {}", loader_error()));
    const DesktopShell* shell = entry();
    // The version is checked before start or run is used, since another build may lay the table
    // out differently.
    if (!shell || shell->version != kDesktopShellVersion) {
        return std::unexpected(fmt::format("桌面模块 {} 与本程序不是同一版本", path.string()));
    }
    return shell;
}

}  // namespace vextral::platform
