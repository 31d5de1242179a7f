#pragma once
// The source walk: every selected source folder, through all its sub-folders,
// page by page, into one directory job per listed folder. A listing that
// fails ends the run before anything is written; a listing that cannot be
// trusted whole (a repeated page, the paging guard, a refused name) marks its
// job incomplete, so the run's mirror deletion deletes nothing at all.
//
// A directory job pairs one listed source folder with the drive folder that
// receives its files. An entry keeps only what a run needs of a file; its
// source and target paths derive from its job's folders, so a hundred
// thousand entries stay small.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

// One source file the walk found (folders are never entries).
struct SourceFile {
    std::string name;  // server_filename, a safe name
    std::string fs_id;
    std::string md5;  // empty when the listing gave none
    std::int64_t size = 0;
    std::int64_t ctime = 0;  // creation time, 0 when the listing gave none
};

// Where a friend or group folder was shared; all files of a job share it.
struct SourceMessage {
    std::string msg_id;
    std::string gid;                     // groups only
    std::optional<std::int64_t> from_uk;  // the sharer
};

struct SyncDirJob {
    std::string source_dir;  // the source folder that listed the files, as the drive names it
    std::string source_fs_id;  // the source folder's id; empty for a selected share folder
    std::string target_dir;  // the drive folder that receives them (after directory renames)
    std::vector<SourceFile> files;
    // The job stands for an empty source folder: its target folder is made.
    bool empty_folder = false;
    // Names the target folder keeps that the run does not fill: files the age
    // filter left out and excluded sub-folders.
    std::vector<std::string> held_names;
    std::size_t depth = 0;  // "/" in target_dir: deeper jobs run first
    std::size_t child_count = 0;    // sub-folders listed (not excluded)
    std::vector<std::string> refused_files;  // names of files the listing gave unsafe
    SourceMessage message;
    // Every page of the source folder was read and nothing was refused;
    // mirror deletion relies on it.
    bool source_complete = true;
    // The listing gave no item at all, file or folder.
    bool listed_nothing = false;

    std::string source_path(const SourceFile& file) const;
    std::string target_path(const SourceFile& file) const;
};

// An fs_id text as a number: an optional leading "+" or "-", then digits only, no overflow.
std::optional<std::int64_t> read_fs_id(std::string_view text);

// Deepest first; jobs of equal depth keep their order.
void sort_jobs_deepest_first(std::vector<SyncDirJob>& jobs);

// One listed item, whatever the source kind.
struct SourceItem {
    std::string fs_id;
    std::string name;
    bool isdir = false;
    std::string path;
    std::string md5;
    std::int64_t size = 0;
    std::int64_t ctime = 0;
};

[[nodiscard]] RunResult<std::vector<SyncDirJob>> walk_sources(SyncRun& run, const std::vector<std::string>& source_dirs);

// What the job's source folder holds now, read again to its end: the next
// page is asked for until one comes back empty, whatever the pages before
// said of more, so a page cut short or a count the drive got wrong ends no
// reading early. A repeated page or the paging guard fails it as a cut listing.
[[nodiscard]] CallResult<std::vector<SourceItem>> read_source_folder_again(SyncRun& run, const SyncDirJob& job);

}  // namespace vextral::baidu_sync::executor
