#pragma once
// The notification-area icon (AppIndicator): a menu with "显示主窗口" and "退出".
// AppIndicator offers no left-click event and no tooltip: a click opens the
// menu, the middle button stands for the left click, and the title carries
// the name.

#include <filesystem>
#include <functional>

namespace vextral::platform::gtk {

struct TrayActions {
    std::function<void()> show;
    std::function<void()> quit;
};

// GTK thread only. The tray lives as long as the process.
void build_tray(const std::filesystem::path& icon_file, TrayActions actions);

}  // namespace vextral::platform::gtk
