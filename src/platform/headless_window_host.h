#pragma once
// The window host of headless mode: the interface runs in the user's own
// browser, which stands for the window "main". Commands for it succeed and do
// nothing; no other window can exist.

#include "platform/window_host.h"

namespace vextral::platform {

inline constexpr const char* kHeadlessNoWindow = "无头模式下无法打开窗口";
inline constexpr const char* kHeadlessNoFolderPicker = "无头模式下无法打开文件夹选择窗口，请直接输入路径";

class HeadlessWindowHost final : public WindowHost {
public:
    bool can_open_windows() const override { return false; }

    [[nodiscard]] WindowStatus create(const WindowSpec& spec) override;
    bool exists(const std::string& label) override;

    [[nodiscard]] WindowStatus show(const std::string& label) override { return main_only(label); }
    [[nodiscard]] WindowStatus hide(const std::string& label) override { return main_only(label); }
    [[nodiscard]] WindowStatus focus(const std::string& label) override { return main_only(label); }
    [[nodiscard]] WindowStatus set_keep_above(const std::string& label, bool) override { return main_only(label); }
    [[nodiscard]] WindowStatus minimize(const std::string& label) override { return main_only(label); }
    [[nodiscard]] WindowStatus toggle_maximize(const std::string& label) override { return main_only(label); }
    [[nodiscard]] WindowStatus close(const std::string& label) override { return main_only(label); }
    [[nodiscard]] WindowStatus navigate(const std::string& label, const std::string& url) override;

    [[nodiscard]] std::expected<std::vector<Cookie>, std::string> cookies_for(const std::string& label,
                                                                 const std::string& url) override;
    [[nodiscard]] std::expected<std::vector<Cookie>, std::string> all_cookies(const std::string& label) override;
    [[nodiscard]] WindowStatus add_cookie(const std::string& label, const Cookie& cookie) override;
    [[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> choose_folder(
        const std::string&, const std::filesystem::path&) override {
        return std::unexpected(std::string(kHeadlessNoFolderPicker));
    }

private:
    [[nodiscard]] static WindowStatus main_only(const std::string& label);
};

// "窗口不存在: {label}", the answer for a label no window has.
std::string window_not_found(const std::string& label);

}  // namespace vextral::platform
