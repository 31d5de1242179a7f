#pragma once
// The in-app update: check asks the maker service's feed whether a newer
// version exists; download_and_install fetches its package, verifies the
// signature while the bytes arrive and installs it into the updater's layout;
// the caller restarts into it once the page has its answer. One update at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/clock.h"
#include "updater/install_layout.h"
#include "updater/installer.h"
#include "updater/release_feed.h"

namespace vextral::updater {

struct UpdaterConfig {
    std::string service_url;  // the feed is its /api/v1/webui-updater
    std::string public_key;   // base64 of the minisign public-key file; empty: none configured
    std::string current_version;
    std::optional<InstallLayout> layout;  // none: this install cannot replace itself
    // The feed takes the maker client's limits; the package only a connect
    // and a low-speed limit, so a slow line still finishes.
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds feed_timeout{30'000};
    std::chrono::seconds low_speed_time{30};
    std::uint64_t max_package_bytes = 200ull * 1024 * 1024;
    InstallOptions install;
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
};

class Updater {
public:
    // One "updater-progress" payload: {event: Started|Progress|Finished, data}.
    using Emit = std::function<void(const nlohmann::ordered_json&)>;

    Updater(UpdaterConfig config, Emit emit);

    // The newer release the feed offers, or none (204, or not newer).
    [[nodiscard]] std::expected<std::optional<Release>, std::string> check() const;
    // The new program (under `current`) once it is in place.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> download_and_install();

    static constexpr const char* kUnsupportedInstall = "当前安装方式不支持应用内更新";

private:
    [[nodiscard]] std::expected<std::filesystem::path, std::string> install(const InstallLayout& layout);
    // Downloads into `file` (open, 0600), feeding `on_bytes`; the bytes received.
    [[nodiscard]] std::expected<std::uint64_t, std::string> download(const std::string& url, int fd,
                                                       const std::function<void(std::string_view)>& on_bytes);

    UpdaterConfig config_;
    Emit emit_;
    std::atomic<bool> busy_{false};
};

}  // namespace vextral::updater
