/*
 * Keeps windows as plain records in a map by label, so code that drives a window host can be
 * tested without a screen. Most operations take the same path under one mutex: note the call, use
 * up a failure planned for it, look up the window, then change or read its record. Tests work from
 * the other side, planting failures, cookies and closes beforehand and reading back copies of the
 * state and the call log. Page-load handlers run only when a test plays a load, and outside the
 * lock.
 */
#include "fakes/fake_window_host.h"

#include <algorithm>

#include "platform/headless_window_host.h"

namespace vextral::testing {
namespace {
std::string host_of(const std::string& url) {
    auto start = url.find("://");
    if (start == std::string::npos) return {};
    start += 3;
    auto end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A leading dot makes no difference: ".example.com" and "example.com" both match that host and its
// subdomains. The dot put before the suffix keeps "notexample.com" from matching.
bool domain_matches(const std::string& domain, const std::string& host) {
    auto bare = domain.starts_with('.') ? domain.substr(1) : domain;
    return host == bare || (host.size() > bare.size() && host.ends_with("." + bare));
}
}  // namespace

// The caller must hold mutex_. A planned failure is removed as it is reported, so a retry of the
// same operation goes through; `text` is written only when the result is true.
bool FakeWindowHost::take_failure(const std::string& operation, std::string& text) {
    auto it = failures_.find(operation);
    if (it == failures_.end()) return false;
    text = it->second;
    failures_.erase(it);
    return true;
}

platform::WindowStatus FakeWindowHost::create(const platform::WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    // Noted before anything can fail, so calls() shows refused attempts as well as successful
    // ones.
    calls_.push_back("create " + spec.label);
    std::string text;
    if (take_failure("create", text)) return std::unexpected(text);
    // A second window under the same label is refused and the first stays as it was.
    if (windows_.contains(spec.label)) return std::unexpected("a window labelled " + spec.label + " already exists");
    windows_[spec.label] = FakeWindow{.spec = spec, .url = spec.start_url};
    return {};
}

bool FakeWindowHost::exists(const std::string& label) {
    std::lock_guard lock(mutex_);
    // With a count of 2 the first look-up still finds the window; the second brings the count to
    // 0, erases it and reports false. Later look-ups take the count below zero, so a window
    // created again under that label is not closed a second time.
    if (auto it = close_at_lookup_.find(label); it != close_at_lookup_.end() && --it->second == 0) {
        windows_.erase(label);
    }
    return windows_.contains(label);
}

// `change` is a plain function pointer, so the lambdas passed in cannot capture anything. It runs
// with the mutex held and must not call back into the host. A planned failure or an unknown label
// leaves the window untouched.
platform::WindowStatus FakeWindowHost::act(const std::string& operation, const std::string& label,
                                           void (*change)(FakeWindow&)) {
    std::lock_guard lock(mutex_);
    calls_.push_back(operation + " " + label);
    std::string text;
    if (take_failure(operation, text)) return std::unexpected(text);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(platform::window_not_found(label));
    change(it->second);
    return {};
}

platform::WindowStatus FakeWindowHost::show(const std::string& label) {
    return act("show", label, [](FakeWindow& w) { w.visible = true; w.minimized = false; });
}
platform::WindowStatus FakeWindowHost::hide(const std::string& label) {
    return act("hide", label, [](FakeWindow& w) { w.visible = false; w.focused = false; });
}
platform::WindowStatus FakeWindowHost::focus(const std::string& label) {
    return act("focus", label, [](FakeWindow& w) { w.focused = true; });
}
platform::WindowStatus FakeWindowHost::set_keep_above(const std::string& label, bool on) {
    // FakeWindow has no field for this state, so the call log is where a test sees it. The name
    // depends on `on`, and a planned failure must use "keep_above_on" or "keep_above_off" too.
    return act(on ? "keep_above_on" : "keep_above_off", label, [](FakeWindow&) {});
}
platform::WindowStatus FakeWindowHost::minimize(const std::string& label) {
    return act("minimize", label, [](FakeWindow& w) { w.minimized = true; });
}
platform::WindowStatus FakeWindowHost::toggle_maximize(const std::string& label) {
    return act("toggle_maximize", label, [](FakeWindow& w) { w.maximized = !w.maximized; });
}

platform::WindowStatus FakeWindowHost::close(const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("close " + label);
    std::string text;
    if (take_failure("close", text)) return std::unexpected(text);
    // Erasing drops the window's cookies and page-load handler with it, and the erase count
    // doubles as the check for an unknown label.
    if (windows_.erase(label) == 0) return std::unexpected(platform::window_not_found(label));
    return {};
}

platform::WindowStatus FakeWindowHost::navigate(const std::string& label, const std::string& url) {
    std::lock_guard lock(mutex_);
    calls_.push_back("navigate " + label + " " + url);
    std::string text;
    if (take_failure("navigate", text)) return std::unexpected(text);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(platform::window_not_found(label));
    // Only the address changes; no page-load notice follows until the test plays one with load().
    it->second.url = url;
    return {};
}

std::expected<std::vector<platform::Cookie>, std::string> FakeWindowHost::cookies_for(const std::string& label,
                                                                                       const std::string& url) {
    std::lock_guard lock(mutex_);
    // Goes to its own list instead of calls(), so a test can check which addresses were asked for
    // without sorting them out of the other operations.
    cookie_urls_.push_back(url);
    std::string text;
    if (take_failure("cookies_for", text)) return std::unexpected(text);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(platform::window_not_found(label));
    std::vector<platform::Cookie> out;
    auto host = host_of(url);
    for (const auto& cookie : it->second.cookies) {
        // Only the domain decides; path and other cookie attributes play no part in the filter.
        if (domain_matches(cookie.domain, host)) out.push_back(cookie);
    }
    return out;
}

std::expected<std::vector<platform::Cookie>, std::string> FakeWindowHost::all_cookies(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::string text;
    if (take_failure("all_cookies", text)) return std::unexpected(text);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(platform::window_not_found(label));
    return it->second.cookies;
}

platform::WindowStatus FakeWindowHost::add_cookie(const std::string& label, const platform::Cookie& cookie) {
    std::lock_guard lock(mutex_);
    calls_.push_back("add_cookie " + label + " " + cookie.name);
    std::string text;
    // The key includes the cookie's name, so a test can let one cookie of a series fail while
    // those before and after it are stored.
    if (take_failure("add_cookie:" + cookie.name, text)) return std::unexpected(text);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(platform::window_not_found(label));
    // A dropped cookie still reports success, so a caller finds out only by reading the cookies
    // back.
    if (std::ranges::find(dropped_, cookie.name) == dropped_.end()) it->second.cookies.push_back(cookie);
    return {};
}

std::expected<std::optional<std::filesystem::path>, std::string> FakeWindowHost::choose_folder(
    const std::string& title, const std::filesystem::path& start) {
    std::lock_guard lock(mutex_);
    calls_.push_back("choose_folder " + title + " " + start.string());
    std::string text;
    if (take_failure("choose_folder", text)) return std::unexpected(text);
    // The answer is not used up: later choosers get the same folder until a test sets another.
    // With nothing set, the result is a successful call without a folder, which stands for a
    // cancel and not for an error.
    return chosen_folder_;
}

void FakeWindowHost::answer_folder_chooser(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    chosen_folder_ = std::move(folder);
}

void FakeWindowHost::open_main() {
    std::lock_guard lock(mutex_);
    // Replaces a main window that is already there, with its cookies and state, and leaves no
    // trace in calls(). No page-load handler is set, so load() on it only changes the address.
    windows_[platform::kMainWindow] = FakeWindow{.spec = {.label = platform::kMainWindow, .title = "Vextral"}};
}

void FakeWindowHost::load(const std::string& label, platform::PageLoad event, const std::string& url) {
    platform::PageLoadHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        it->second.url = url;
        // Copied out so that it can be called after the lock is released. A handler may well call
        // the host again, and with this non-recursive mutex still held that would deadlock. The
        // copy also survives the handler closing its own window.
        handler = it->second.spec.on_page_load;
    }
    if (handler) handler(event, url);
}

void FakeWindowHost::user_close(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
}

void FakeWindowHost::set_page_cookie(const std::string& label, platform::Cookie cookie) {
    std::lock_guard lock(mutex_);
    // Unlike add_cookie this bypasses the dropped names and planned failures. A label without a
    // window throws std::out_of_range, as it does in window().
    windows_.at(label).cookies.push_back(std::move(cookie));
}

void FakeWindowHost::fail_next(const std::string& operation, const std::string& text) {
    std::lock_guard lock(mutex_);
    // One failure is kept per operation, so planning a second before the first is used replaces
    // its text.
    failures_[operation] = text;
}

void FakeWindowHost::drop_cookie_named(const std::string& name) {
    std::lock_guard lock(mutex_);
    dropped_.push_back(name);
}

void FakeWindowHost::user_close_at_lookup(const std::string& label, int lookups) {
    std::lock_guard lock(mutex_);
    close_at_lookup_[label] = lookups;
}

FakeWindow FakeWindowHost::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return windows_.at(label);
}

std::vector<std::string> FakeWindowHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeWindowHost::cookie_urls() const {
    std::lock_guard lock(mutex_);
    return cookie_urls_;
}

}  // namespace vextral::testing
