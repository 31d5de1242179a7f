#pragma once
// The text for a listing answer without its file list (errno 0, yet no "list"
// or "records"): the drive changed its answer, or something else answered in
// its place. The user reads what failed and a plain reason, never a field name.

#include <string>
#include <string_view>

namespace vextral::drive_run {

inline constexpr std::string_view kMissingFileListReason = "网盘返回了无法识别的应答（缺少文件列表）";

// "{what}失败: {reason}", or "{what}失败（{folder}）: {reason}" when the folder is named.
std::string missing_file_list(std::string_view what, std::string_view folder = {});

}  // namespace vextral::drive_run
