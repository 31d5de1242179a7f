#pragma once
// The program's windows, seen from commands and tasks: created by label, found
// by label, driven by label. The desktop implementation carries every call out
// on the GTK main loop and waits for its result; the headless one has only the
// page in the user's browser as its "main" window.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vextral::platform {

using WindowStatus = std::expected<void, std::string>;

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    std::optional<std::int64_t> max_age_seconds;  // none: a session cookie
    bool secure = false;
    bool http_only = false;
};

enum class PageLoad { Started, Finished };

// Called on the window host's own thread; it must not block.
using PageLoadHandler = std::function<void(PageLoad event, const std::string& url)>;

struct WindowSpec {
    std::string label;
    std::string title;
    int width = 800;
    int height = 600;
    std::string start_url;
    // The web view's own cookies, cache and storage live here.
    std::filesystem::path data_dir;
    // Kept in memory only: nothing of the session reaches the disk, not even late writes
    // of the web view's processes after the window is gone.
    bool ephemeral = false;
    bool centred = true;
    PageLoadHandler on_page_load;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // False where no window can be opened at all (headless mode).
    virtual bool can_open_windows() const = 0;

    [[nodiscard]] virtual WindowStatus create(const WindowSpec& spec) = 0;
    virtual bool exists(const std::string& label) = 0;

    [[nodiscard]] virtual WindowStatus show(const std::string& label) = 0;
    [[nodiscard]] virtual WindowStatus hide(const std::string& label) = 0;
    [[nodiscard]] virtual WindowStatus focus(const std::string& label) = 0;
    [[nodiscard]] virtual WindowStatus set_keep_above(const std::string& label, bool on) = 0;
    [[nodiscard]] virtual WindowStatus minimize(const std::string& label) = 0;
    [[nodiscard]] virtual WindowStatus toggle_maximize(const std::string& label) = 0;
    // An ordinary close request, as if the user had closed the window.
    [[nodiscard]] virtual WindowStatus close(const std::string& label) = 0;
    [[nodiscard]] virtual WindowStatus navigate(const std::string& label, const std::string& url) = 0;

    // The cookies the window's web view would send to `url`, HttpOnly ones included.
    [[nodiscard]] virtual std::expected<std::vector<Cookie>, std::string> cookies_for(const std::string& label,
                                                                         const std::string& url) = 0;
    // Every cookie the window's web view holds.
    [[nodiscard]] virtual std::expected<std::vector<Cookie>, std::string> all_cookies(const std::string& label) = 0;
    [[nodiscard]] virtual WindowStatus add_cookie(const std::string& label, const Cookie& cookie) = 0;

    // Asks the user for a folder, starting in `start`; none when the user cancels.
    [[nodiscard]] virtual std::expected<std::optional<std::filesystem::path>, std::string> choose_folder(
        const std::string& title, const std::filesystem::path& start) = 0;
};

// The label of the window that shows the interface.
inline constexpr const char* kMainWindow = "main";

}  // namespace vextral::platform
