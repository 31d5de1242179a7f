/*
 * Answers window calls from the label alone and keeps no state, so their order does not matter.
 * Calls with nothing to do here succeed for kMainWindow, while navigation and cookie access fail
 * for it with the fixed headless text. Any other label gets the not-found text there, which lets a
 * caller tell an unsupported action from a wrong label.
 */
#include "platform/headless_window_host.h"

#include <fmt/format.h>

namespace vextral::platform {

std::string window_not_found(const std::string& label) { return fmt::format("窗口不存在: {}", label); }

// The empty status means success; show, hide, close and the other inline overrides in the header
// all end here.
WindowStatus HeadlessWindowHost::main_only(const std::string& label) {
    if (label == kMainWindow) return {};
    return std::unexpected(window_not_found(label));
}

// Refused before the spec is looked at, so its label makes no difference to the error.
WindowStatus HeadlessWindowHost::create(const WindowSpec&) { return std::unexpected(std::string(kHeadlessNoWindow)); }

bool HeadlessWindowHost::exists(const std::string& label) { return label == kMainWindow; }

// The page in the browser navigates itself; nothing here can move it.
WindowStatus HeadlessWindowHost::navigate(const std::string& label, const std::string&) {
    if (label == kMainWindow) return std::unexpected(std::string(kHeadlessNoWindow));
    return std::unexpected(window_not_found(label));
}

std::expected<std::vector<Cookie>, std::string> HeadlessWindowHost::cookies_for(const std::string& label,
                                                                                 const std::string&) {
    // The address is irrelevant because no cookie can be read, so both queries give the same
    // errors.
    return all_cookies(label);
}

// The browser's cookies are out of reach, and no drive window exists.
std::expected<std::vector<Cookie>, std::string> HeadlessWindowHost::all_cookies(const std::string& label) {
    if (label == kMainWindow) return std::unexpected(std::string(kHeadlessNoWindow));
    return std::unexpected(window_not_found(label));
}

WindowStatus HeadlessWindowHost::add_cookie(const std::string& label, const Cookie&) {
    if (label == kMainWindow) return std::unexpected(std::string(kHeadlessNoWindow));
    return std::unexpected(window_not_found(label));
}

}  // namespace vextral::platform
