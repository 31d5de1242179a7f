#pragma once
// Puts a verified update package into the install layout. Each step leaves
// `current` on the old version until the one atomic switch:
//   1. (the caller) download into versions/ as a 0600 file and verify it;
//   2. unpack into versions/<version>.partial, flushed to disk;
//   3. the new `vextral --version` must exit 0 within the time limit and
//      print the version the feed offered;
//   4. rename the folder to versions/<version>, then rename() a new symlink
//      over `current` and flush the root folder;
//   5. keep the previous version, remove older ones.
// A stop anywhere before step 4's rename of the link leaves the old version
// running at the next start; leftovers are cleared by the next attempt.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "updater/install_layout.h"

namespace vextral::updater {

enum class InstallStep { Downloaded, Unpacked, Checked, Renamed, Switched, Pruned };

struct InstallOptions {
    std::chrono::milliseconds version_check_limit{10'000};
    std::uint64_t max_unpacked_bytes = 512ull * 1024 * 1024;
    // Called after each step; tests throw from it to stop there.
    std::function<void(InstallStep)> after_step;
};

// Removes what an attempt that stopped half-way left in versions/.
void remove_leftovers(const InstallLayout& layout);

// A version text that can name a folder: letters, digits, ".", "-", "+".
bool is_safe_version_folder(const std::string& version);

// Steps 2 to 5 for the verified package `artefact`. The new program's path
// (under `current`) on success.
[[nodiscard]] std::expected<std::filesystem::path, std::string> install_update(const InstallLayout& layout,
                                                                 const std::filesystem::path& artefact,
                                                                 const std::string& version,
                                                                 const InstallOptions& options);

// Runs `program --version`: the first line it printed, when it exited 0
// within `limit`; none otherwise.
std::optional<std::string> printed_version(const std::filesystem::path& program, std::chrono::milliseconds limit);

}  // namespace vextral::updater
