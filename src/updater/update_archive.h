#pragma once
// The update package: a .tar.gz of exactly the program and its desktop
// module, both regular files. Anything else (a third entry, a folder, a link,
// a path such as "../vextral", more than the size limit) refuses the whole
// package; what was written of it is left for the caller to remove.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace vextral::updater {

inline constexpr const char* kProgramFile = "vextral";
inline constexpr const char* kDesktopModuleFile = "vextral_desktop.so";

// Unpacks `archive` into the empty folder `into`, each file flushed to disk.
[[nodiscard]] std::expected<void, std::string> unpack_update_archive(const std::filesystem::path& archive,
                                                       const std::filesystem::path& into,
                                                       std::uint64_t max_unpacked_bytes);

}  // namespace vextral::updater
