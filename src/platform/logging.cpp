#include "platform/logging.h"

#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/log_format.h"
#include "platform/log_setup.h"
#include "platform/write_all.h"

namespace vextral::logging {
namespace {

struct Logger {
    std::mutex mutex;
    Setup setup;
    std::vector<std::unique_ptr<RotatingFile>> files;
};

Logger& logger() {
    static Logger* instance = new Logger;  // never destroyed: threads may log during exit
    return *instance;
}

// Standard output and standard error are one file (one terminal, or "2>&1"):
// a line written to both would appear twice.
bool same_file(int first, int second) {
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
    if (level > Level::Info) return;
    auto& log = logger();
    std::lock_guard lock(log.mutex);
    auto line = format_line(level, target, message, log.setup.now());
    if (log.setup.standard_output) (void)platform::write_all(STDOUT_FILENO, line);
    for (auto& file : log.files) file->write(line);
    if (log.setup.standard_error) (void)platform::write_all(STDERR_FILENO, line);
}

Setup default_setup() {
    Setup setup;
    setup.standard_output = true;
    setup.files = {{platform::framework_log_dir(), "Vextral"}, {platform::app_data_dir() / "logs", "vextral"}};
    setup.standard_error = !same_file(STDOUT_FILENO, STDERR_FILENO);
    return setup;
}

void configure(Setup setup) {
    auto& log = logger();
    std::vector<std::unique_ptr<RotatingFile>> files;
    for (const auto& target : setup.files) {
        files.push_back(std::make_unique<RotatingFile>(target.folder, target.base_name, setup.max_file_bytes,
                                                       setup.rotated_files_kept, setup.now));
    }
    std::lock_guard lock(log.mutex);
    log.setup = std::move(setup);
    log.files = std::move(files);
}

std::vector<std::filesystem::path> active_log_files() {
    auto& log = logger();
    std::lock_guard lock(log.mutex);
    std::vector<std::filesystem::path> paths;
    for (const auto& file : log.files) paths.push_back(file->active_path());
    return paths;
}

void configure_default() {
    // The framework's log folder sits in a folder of the program's own, which an
    // older version made readable to others.
    platform::ensure_private_dir(platform::framework_log_dir().parent_path());
    configure(default_setup());
}

}  // namespace vextral::logging
