#pragma once
// The one install the updater replaces files in, made by script/install:
//   <root>/versions/<version>/{vextral, vextral_desktop.so}
//   <root>/current -> versions/<version>   (the running version)
// all owned by and writable for the user. Started from anywhere else (a build
// tree, a system folder), the program cannot update itself.

#include <filesystem>
#include <optional>
#include <string>

namespace vextral::updater {

struct InstallLayout {
    std::filesystem::path root;
    std::string running_version;  // the folder name under versions/

    std::filesystem::path versions() const { return root / "versions"; }
    std::filesystem::path current() const { return root / "current"; }
};

// The layout `executable` (the running program's real path) sits in, if any.
std::optional<InstallLayout> find_install_layout(const std::filesystem::path& executable);

// The running program's real path (/proc/self/exe).
std::filesystem::path running_executable();

}  // namespace vextral::updater
