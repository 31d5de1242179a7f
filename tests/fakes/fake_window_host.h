#pragma once
// A window host without windows, for tests: it records what was asked, lets a
// test play page loads and user closes, holds cookies per window, and fails an
// operation on demand.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace vextral::testing {

struct FakeWindow {
    platform::WindowSpec spec;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    std::string url;
    std::vector<platform::Cookie> cookies;
};

class FakeWindowHost final : public platform::WindowHost {
public:
    explicit FakeWindowHost(bool can_open = true) : can_open_(can_open) {}

    bool can_open_windows() const override { return can_open_; }
    platform::WindowStatus create(const platform::WindowSpec& spec) override;
    bool exists(const std::string& label) override;
    platform::WindowStatus show(const std::string& label) override;
    platform::WindowStatus hide(const std::string& label) override;
    platform::WindowStatus focus(const std::string& label) override;
    platform::WindowStatus set_keep_above(const std::string& label, bool on) override;
    platform::WindowStatus minimize(const std::string& label) override;
    platform::WindowStatus toggle_maximize(const std::string& label) override;
    platform::WindowStatus close(const std::string& label) override;
    platform::WindowStatus navigate(const std::string& label, const std::string& url) override;
    std::expected<std::vector<platform::Cookie>, std::string> cookies_for(const std::string& label,
                                                                           const std::string& url) override;
    std::expected<std::vector<platform::Cookie>, std::string> all_cookies(const std::string& label) override;
    platform::WindowStatus add_cookie(const std::string& label, const platform::Cookie& cookie) override;
    std::expected<std::optional<std::filesystem::path>, std::string> choose_folder(
        const std::string& title, const std::filesystem::path& start) override;

    // --- for the test ---
    void open_main();
    // Plays a page-load notice of window `label` through its handler.
    void load(const std::string& label, platform::PageLoad event, const std::string& url);
    // The user closes the window (no close request through the host).
    void user_close(const std::string& label);
    // Puts a cookie into the window's store as a page would.
    void set_page_cookie(const std::string& label, platform::Cookie cookie);
    // The next call of `operation` ("create", "add_cookie:STOKEN", "all_cookies", ...) fails with `text`.
    void fail_next(const std::string& operation, const std::string& text);
    // Cookies silently dropped by the store (as a web view may drop a cookie it refuses).
    void drop_cookie_named(const std::string& name);
    // The user closes `label` just before its `lookups`-th look-up through exists().
    void user_close_at_lookup(const std::string& label, int lookups);
    // What the next folder chooser answers (none: the user cancels).
    void answer_folder_chooser(std::optional<std::filesystem::path> folder);

    FakeWindow window(const std::string& label) const;
    std::vector<std::string> calls() const;
    std::vector<std::string> cookie_urls() const;

private:
    platform::WindowStatus act(const std::string& operation, const std::string& label,
                               void (*change)(FakeWindow&));
    bool take_failure(const std::string& operation, std::string& text);

    mutable std::mutex mutex_;
    bool can_open_;
    std::map<std::string, FakeWindow> windows_;
    std::map<std::string, std::string> failures_;
    std::vector<std::string> dropped_;
    std::map<std::string, int> close_at_lookup_;
    std::optional<std::filesystem::path> chosen_folder_;
    std::vector<std::string> calls_;
    std::vector<std::string> cookie_urls_;
};

}  // namespace vextral::testing
