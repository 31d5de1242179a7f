#pragma once
// The drive calls of the advertisement runs.

#include <cstdint>

#include "drive_run/call_site.h"

namespace vextral::batch::ad_sites {

// Both runs: the folders below a target, listed this many entries a request.
inline constexpr drive_run::CallSite kListSubfolders{.label = "列出子目录", .api_key = "file_list"};
inline constexpr std::int32_t kSubfolderPageSize = 1000;

// Cleaning.
inline constexpr drive_run::CallSite kScanFolder{.label = "扫描目录", .api_key = "file_list"};
inline constexpr drive_run::CallSite kCheckFolder{.label = "核对删除结果", .api_key = "file_list"};
inline constexpr drive_run::CallSite kDelete{.label = "删除广告文件", .api_key = "filemanager", .run_log = true};

// Inserting.
inline constexpr drive_run::CallSite kLookUp{.label = "获取文件信息", .api_key = "file_list"};
// A missing target is an answer: the folder is not made again by the copy.
inline constexpr drive_run::CallSite kListTarget{
    .label = "列出目标目录", .api_key = "file_list", .missing_folder_is_answer = true};
inline constexpr drive_run::CallSite kCopy{.label = "复制广告文件", .api_key = "filemanager", .run_log = true};

}  // namespace vextral::batch::ad_sites
