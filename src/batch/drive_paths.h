#pragma once
// Path rules of batch runs: where a source is looked up, which files a typed
// scan keeps, where a scanned file goes, and how deep an entry lies.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_api/file_manager_records.h"
#include "file_api/file_records.h"

namespace vextral::batch {

// The folder listed to find `path`: up to and including its last "/".
std::string parent_folder(const std::string& path);
// The last part of `path`.
std::string name_in_path(const std::string& path);

// True when the text after the last "." equals one of `types`, ignoring case.
bool matches_file_types(const std::string& name, const std::vector<std::string>& types);

// One item per entry into `target` under its own name, without a conflict option.
std::vector<file_api::MoveFileItem> build_move_items(std::span<const file_api::FileItem> items,
                                                     const std::string& target);

// The drive's conflict option for a conflict policy: "overwrite" and "newcopy"
// go as they are, every other policy ("skip" among them) sends none.
std::optional<std::string> ondup_for(const std::string& conflict_action);

// A file found by the typed scan below one of `sources` goes into a copy of
// its folders under `target`, headed by the source folder's own name.
file_api::MoveFileItem build_scan_dest_dir(const file_api::FileItem& item, const std::vector<std::string>& sources,
                                           const std::string& target);

// Pieces of `path` split at "/": "/a/b/c" has four.
std::size_t path_depth(const std::string& path);

// Chunks of `batch_size` for `count` items, the last one possibly shorter.
std::size_t chunk_count(std::size_t count, std::size_t batch_size);

}  // namespace vextral::batch
