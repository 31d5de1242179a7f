#include "updater/installer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/logging.h"
#include "platform/quiet_spawn.h"
#include "updater/update_archive.h"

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

bool version_check_passes(const fs::path& program, std::chrono::milliseconds limit) {
    QuietSpawn spawn(true);
    std::string path = program.string();
    char flag[] = "--version";
    char* argv[] = {path.data(), flag, nullptr};
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, path.c_str(), spawn.files(), spawn.attributes(), argv, environ);
    if (spawned != 0) return false;

    // A pidfd becomes readable when the child ends, so the wait needs no polling loop.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    if (pidfd >= 0) {
        pollfd waiting{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        ended = ready > 0;
        ::close(pidfd);
    }
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

    if (!version_check_passes(partial / kProgramFile, options.version_check_limit)) {
        fs::remove_all(partial, ec);
        return std::unexpected("新版本程序无法启动，未安装更新");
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
