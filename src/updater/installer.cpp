#include "updater/installer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "platform/logging.h"
#include "platform/quiet_spawn.h"
#include "updater/update_archive.h"
#include "updater/version.h"

extern char** environ;

namespace vextral::updater {
using platform::QuietSpawn;
namespace fs = std::filesystem;
namespace {
constexpr std::string_view kTarget = "vextral::updater";
constexpr std::string_view kPartialSuffix = ".partial";

void fsync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void step_done(const InstallOptions& options, InstallStep step) {
    if (options.after_step) options.after_step(step);
}

int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Reads `fd` until its writer closes it or the deadline passes; a version
// line is short, so what lies past the first few KiB is not kept.
void read_until_closed(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
    constexpr std::size_t kKept = 4096;
    char buffer[512];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        int ready = ::poll(&readable, 1, milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        if (text.size() < kKept) text.append(buffer, static_cast<std::size_t>(got));
    }
}

// A pidfd becomes readable when the child ends, so the wait needs no polling loop.
bool wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return false;
    pollfd waiting{pidfd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, milliseconds_left(deadline));
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    return ready > 0;
}

}  // namespace

bool is_safe_version_folder(const std::string& version) {
    return !version.empty() && version.front() != '.' && version.front() != '-' &&
           version.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.-+") ==
               std::string::npos &&
           !version.ends_with(kPartialSuffix);
}

void remove_leftovers(const InstallLayout& layout) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(layout.versions(), ec)) {
        auto name = entry.path().filename().string();
        if (name.ends_with(kPartialSuffix) || name.starts_with(".download-") || name.starts_with(".current-")) {
            fs::remove_all(entry.path(), ec);
        }
    }
    for (const auto& entry : fs::directory_iterator(layout.root, ec)) {
        if (entry.path().filename().string().starts_with(".current-")) fs::remove(entry.path(), ec);
    }
}

std::optional<std::string> printed_version(const fs::path& program, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    QuietSpawn spawn(true);
    spawn.send_stdout_to(out[1]);
    std::string path = program.string();
    char flag[] = "--version";
    char* argv[] = {path.data(), flag, nullptr};
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, path.c_str(), spawn.files(), spawn.attributes(), argv, environ);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string printed;
    read_until_closed(out[0], printed, deadline);
    ::close(out[0]);
    bool ended = wait_until(pid, deadline);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return printed.substr(0, printed.find('\n'));
}

std::expected<fs::path, std::string> install_update(const InstallLayout& layout, const fs::path& artefact,
                                                    const std::string& version, const InstallOptions& options) {
    if (!is_safe_version_folder(version)) return std::unexpected(fmt::format("更新版本号无效: {}", version));
    if (version == layout.running_version) return std::unexpected("该版本已在运行");
    std::error_code ec;
    auto partial = layout.versions() / (version + std::string(kPartialSuffix));
    auto final_dir = layout.versions() / version;
    fs::remove_all(partial, ec);
    if (!fs::create_directory(partial, ec) || ec) return std::unexpected("无法创建更新目录");
    fs::permissions(partial, fs::perms::owner_all, ec);

    if (auto unpacked = unpack_update_archive(artefact, partial, options.max_unpacked_bytes); !unpacked) {
        fs::remove_all(partial, ec);
        return std::unexpected(unpacked.error());
    }
    fsync_folder(layout.versions());
    step_done(options, InstallStep::Unpacked);

    auto printed = printed_version(partial / kProgramFile, options.version_check_limit);
    if (!printed || *printed != version_line(version)) {
        fs::remove_all(partial, ec);
        return std::unexpected(printed ? "更新包版本与发布信息不一致" : "新版本程序无法启动，未安装更新");
    }
    step_done(options, InstallStep::Checked);

    // A folder of that name is not the running one (checked above): an
    // earlier attempt's, replaced.
    fs::remove_all(final_dir, ec);
    fs::rename(partial, final_dir, ec);
    if (ec) return std::unexpected("无法启用新版本目录");
    fsync_folder(layout.versions());
    step_done(options, InstallStep::Renamed);

    // The one switch: a new link renamed over the old, atomic for every reader.
    auto link = layout.root / fmt::format(".current-{}", ::getpid());
    fs::remove(link, ec);
    fs::create_directory_symlink(fs::path("versions") / version, link, ec);
    if (!ec) fs::rename(link, layout.current(), ec);
    if (ec) {
        fs::remove(link, ec);
        return std::unexpected("无法切换到新版本");
    }
    fsync_folder(layout.root);
    logging::info(kTarget, "已切换到新版本 {}", version);
    step_done(options, InstallStep::Switched);

    for (const auto& entry : fs::directory_iterator(layout.versions(), ec)) {
        auto name = entry.path().filename().string();
        if (name != version && name != layout.running_version) fs::remove_all(entry.path(), ec);
    }
    step_done(options, InstallStep::Pruned);
    return layout.current() / kProgramFile;
}

}  // namespace vextral::updater
