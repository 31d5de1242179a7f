#pragma once
// A log file that is rotated before a write would make it larger than its size
// limit: the active file "<base>.log" is renamed to "<base>_YYYY-MM-DD_HH-MM-SS.log"
// (local time) and a fresh one is opened; only the newest rotated files are kept.
// Not thread-safe on its own: the logger serialises every write.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vextral::logging {

class RotatingFile {
public:
    using Now = std::function<std::time_t()>;

    RotatingFile(std::filesystem::path folder, std::string base_name, std::uint64_t max_bytes,
                 std::size_t rotated_kept, Now now = [] { return std::time(nullptr); });
    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Write failures are swallowed: a log line must never take the program down.
    void write(std::string_view line);
    std::filesystem::path active_path() const;

private:
    bool open();
    void close();
    void rotate();
    void delete_oldest_rotated();
    std::filesystem::path rotated_name() const;

    std::filesystem::path folder_;
    std::string base_name_;
    std::uint64_t max_bytes_;
    std::size_t rotated_kept_;
    Now now_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace vextral::logging
