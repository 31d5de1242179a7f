#pragma once
// Where log lines go. The program uses default_setup(); tests point the file
// targets at a temporary folder with a small size limit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rotating_file.h"

namespace vextral::logging {

struct FileTarget {
    std::filesystem::path folder;
    std::string base_name;  // the active file is "<base_name>.log"
};

struct Setup {
    bool standard_output = false;
    std::vector<FileTarget> files;
    bool standard_error = true;
    std::uint64_t max_file_bytes = 10'000'000;
    std::size_t rotated_files_kept = 30;
    RotatingFile::Now now = [] { return std::time(nullptr); };
};

// Standard output; the framework log folder ("Vextral"); the program's log
// folder, "logs" of the default data folder ("vextral"); standard error.
Setup default_setup();
// Replaces the targets; lines written from now on go to the new ones.
void configure(Setup setup);
// The active files of the file targets: never deleted by a clean-up.
std::vector<std::filesystem::path> active_log_files();

}  // namespace vextral::logging
