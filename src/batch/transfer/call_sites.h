#pragma once
// The drive calls of share-link transfers.

#include "drive_run/call_site.h"

namespace vextral::batch::transfer_sites {

inline constexpr drive_run::CallSite kVerify{.label = "获取分享密钥", .api_key = "share_verify", .run_log = true};
inline constexpr drive_run::CallSite kShareList{.label = "获取分享文件列表", .api_key = "share_list", .run_log = true};
inline constexpr drive_run::CallSite kShareFolderList{.label = "列出子目录", .api_key = "share_list"};
// The file-count limit comes back for the split, named conflicts to be skipped.
inline constexpr drive_run::CallSite kTransfer{.label = "转存",
                                               .api_key = "share_transfer",
                                               .run_log = true,
                                               .transfer_limit_is_answer = true,
                                               .conflicts_are_answer = true};
inline constexpr drive_run::CallSite kCheckSaveFolder{.label = "核对转存结果", .api_key = "file_list"};
// Read before a transfer: a save folder that is not there holds nothing.
inline constexpr drive_run::CallSite kReadSaveFolder{
    .label = "列出保存目录", .api_key = "file_list", .run_log = true, .missing_folder_is_answer = true};
// Creating a folder that is there already changes nothing: a lost answer is sent again.
inline constexpr drive_run::CallSite kCreateFolder{
    .label = "创建目录", .api_key = "create_folder", .run_log = true};

}  // namespace vextral::batch::transfer_sites
