#pragma once
// An exclusive lock on a file in a folder, held as long as the object lives.
// The data folder carries one for the whole run, so no two instances ever work
// on one database, whatever their runtime folders.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>

namespace vextral::platform {

class FolderLock {
public:
    // Takes the lock on "vextral.lock" in `folder` (created 0600). The error
    // says whether another process holds it or the file cannot be opened.
    [[nodiscard]] static std::expected<FolderLock, std::string> take(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

    static constexpr const char* kFileName = "vextral.lock";

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace vextral::platform
