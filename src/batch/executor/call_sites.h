#pragma once
// The drive calls of batch copy, move and rename.

#include "drive_run/call_site.h"

namespace vextral::batch::sites {

// A refusal comes back as the answer, for the listing to word as "errno=N (text)".
inline constexpr drive_run::CallSite kListFolder{
    .label = "查询文件列表", .api_key = "file_list", .run_log = true, .refusal_is_answer = true};
inline constexpr drive_run::CallSite kCopy{.label = "复制文件", .api_key = "filemanager", .run_log = true};
inline constexpr drive_run::CallSite kMove{.label = "移动文件", .api_key = "filemanager", .run_log = true};
inline constexpr drive_run::CallSite kRename{
    .label = "重命名文件", .api_key = "filemanager", .run_log = true};

}  // namespace vextral::batch::sites
