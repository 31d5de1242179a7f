/*
 * Appends log lines to one active file and moves it aside once the next line would not fit.
 * write() opens the file on demand, so a failed open is tried again and a rotation is followed by
 * a fresh file. The count in size_ is taken from the file at open, grows with each write and is
 * reset by close(); it is what the size limit is checked against.
 */
#include "platform/rotating_file.h"

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/folders.h"

namespace vextral::logging {
namespace fs = std::filesystem;

RotatingFile::RotatingFile(fs::path folder, std::string base_name, std::uint64_t max_bytes, std::size_t rotated_kept,
                           Now now)
    : folder_(std::move(folder)),
      base_name_(std::move(base_name)),
      max_bytes_(max_bytes),
      rotated_kept_(rotated_kept),
      now_(std::move(now)) {}

RotatingFile::~RotatingFile() { close(); }

fs::path RotatingFile::active_path() const { return folder_ / (base_name_ + ".log"); }

bool RotatingFile::open() {
    if (fd_ >= 0) return true;
    // The folder holds lines that name the user's files: as private as the data folder.
    platform::ensure_private_dir(folder_);
    // O_APPEND continues the file of an earlier run, and O_NOFOLLOW makes the open fail if the
    // name is a symbolic link.
    fd_ = ::open(active_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return false;
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

void RotatingFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

void RotatingFile::write(std::string_view line) {
    if (!open()) return;  // tried again at the next line
    // An empty file takes any line, so one oversized record cannot rotate forever.
    if (size_ > 0 && size_ + line.size() > max_bytes_) {
        // With a limit of 100, a file of 90 bytes and a line of 20 come here; a line of 10 would
        // still fit.
        rotate();
        if (!open()) return;
    }
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        auto written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A write may take only part of the line; the loop goes on with the rest.
        data += written;
        left -= static_cast<std::size_t>(written);
        size_ += static_cast<std::uint64_t>(written);
    }
}

fs::path RotatingFile::rotated_name() const {
    std::time_t when = now_();
    std::tm local{};
    localtime_r(&when, &local);
    return folder_ / fmt::format("{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", base_name_, local.tm_year + 1900,
                                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void RotatingFile::delete_oldest_rotated() {
    const std::string prefix = base_name_ + "_";
    std::vector<std::string> rotated;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".log")) {
            rotated.push_back(std::move(name));
        }
    }
    // The time stamps sort in time order as text.
    std::sort(rotated.begin(), rotated.end());
    // The active file is about to join them, so one place is left free: with 3 kept and 4 present,
    // the two oldest go and the rename brings the count back to 3.
    const std::size_t keep_before_rename = rotated_kept_ > 0 ? rotated_kept_ - 1 : 0;
    for (std::size_t i = 0; i + keep_before_rename < rotated.size(); ++i) {
        fs::remove(folder_ / rotated[i], ec);
    }
}

void RotatingFile::rotate() {
    // Closed first, as an open descriptor would follow the renamed file and keep writing into it.
    close();
    delete_oldest_rotated();
    auto target = rotated_name();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) {
        // Two rotations in one second: the earlier file keeps its content under ".bak".
        fs::rename(target, fs::path(target.string() + ".bak"), ec);
    }
    fs::rename(active_path(), target, ec);
}

}  // namespace vextral::logging
