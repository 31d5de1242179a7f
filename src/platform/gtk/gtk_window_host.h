#pragma once
// The window host of desktop mode: GTK 3 windows with WebKitGTK web views.
// Each window has a web context of its own over its own data folder, so the
// cookies of the main window, the login window and every browser window never
// mix. Any thread may call; the work is done on the GTK thread.

#include <map>
#include <memory>
#include <string>

#include "platform/window_host.h"

namespace vextral::platform::gtk {

struct HostedWindow;

struct MainWindowSpec {
    std::string start_url;                 // the bridge's start address, token included
    std::filesystem::path data_dir;        // persistent: local storage survives a restart
    std::filesystem::path icon_file;       // may be empty
};

class GtkWindowHost final : public WindowHost {
public:
    // Construct on the GTK thread, after gtk_init.
    GtkWindowHost();
    ~GtkWindowHost() override;

    bool can_open_windows() const override { return true; }
    [[nodiscard]] WindowStatus create(const WindowSpec& spec) override;
    bool exists(const std::string& label) override;
    [[nodiscard]] WindowStatus show(const std::string& label) override;
    [[nodiscard]] WindowStatus hide(const std::string& label) override;
    [[nodiscard]] WindowStatus focus(const std::string& label) override;
    [[nodiscard]] WindowStatus set_keep_above(const std::string& label, bool on) override;
    [[nodiscard]] WindowStatus minimize(const std::string& label) override;
    [[nodiscard]] WindowStatus toggle_maximize(const std::string& label) override;
    [[nodiscard]] WindowStatus close(const std::string& label) override;
    [[nodiscard]] WindowStatus navigate(const std::string& label, const std::string& url) override;
    [[nodiscard]] std::expected<std::vector<Cookie>, std::string> cookies_for(const std::string& label,
                                                                 const std::string& url) override;
    [[nodiscard]] std::expected<std::vector<Cookie>, std::string> all_cookies(const std::string& label) override;
    [[nodiscard]] WindowStatus add_cookie(const std::string& label, const Cookie& cookie) override;
    // The desktop's own folder chooser (a portal where there is one), over the main window.
    [[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> choose_folder(
        const std::string& title, const std::filesystem::path& start) override;

    // The frameless window "main" that shows the interface.
    [[nodiscard]] WindowStatus create_main(const MainWindowSpec& spec);

    // GTK thread only: the window's widget, or null.
    void* native_window(const std::string& label) const;
    // GTK thread only: the window `label` was destroyed.
    void forget(const std::string& label);

private:
    HostedWindow* find(const std::string& label) const;
    [[nodiscard]] WindowStatus with_window(const std::string& label, void (*action)(HostedWindow&));

    std::map<std::string, std::unique_ptr<HostedWindow>> windows_;  // GTK thread only
};

}  // namespace vextral::platform::gtk
