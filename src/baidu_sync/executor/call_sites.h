#pragma once
// Every drive request of a sync run is a call of the run's drive conversation
// at one of these sites: the shared rate limiter under the run's key
// ("baidu:{uk}" and the site's API word), the retry rule with 3 retries, and
// the site's label, accepted errnos, judgement and log choice. The run's code
// names a site and never paces, retries or classifies by itself. The calls,
// retries and limiter waits are counted for the run's execution-log row.
//
// Below the table: the four requests whose answers need more than the
// site's judge (the bdstoken, a folder creation, a drive task to its end).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive_run/call_failure.h"
#include "drive_run/call_site.h"
#include "drive_run/drive_conversation.h"
#include "file_api/file_api_client.h"

namespace vextral::baidu_sync::executor {

using drive_run::CallFailure;
using drive_run::CallResult;
using drive_run::CallSite;
using drive_run::DriveConversation;

namespace sites {

inline constexpr CallSite listing(std::string_view label) {
    return {.label = label, .api_key = "file_list", .missing_folder_is_answer = true};
}
inline constexpr CallSite write(std::string_view label, std::string_view api, bool run_log = false) {
    return {.label = label, .api_key = api, .run_log = run_log};
}
// A folder that is there already is a success.
inline constexpr CallSite creation(std::string_view label) {
    auto site = write(label, "create_folder");
    site.existing_folder_is_success = true;
    return site;
}

inline constexpr CallSite kBdstoken{.label = "获取bdstoken", .api_key = "get_bdstoken"};
inline constexpr CallSite kShareKey{.label = "获取分享密钥", .api_key = "share_verify"};
inline constexpr CallSite kShareIdentity{.label = "获取分享根目录（获取 share_id/uk）", .api_key = "share_list"};
inline constexpr CallSite kShareList{.label = "获取分享文件列表", .api_key = "share_list"};
inline constexpr CallSite kFriendList{.label = "获取好友文件列表", .api_key = "mbox_msg_shareinfo"};
inline constexpr CallSite kGroupList{.label = "获取群组文件列表", .api_key = "mbox_group_shareinfo"};
inline constexpr CallSite kTreeList = listing("获取目标目录文件列表");
inline constexpr CallSite kFolderCheck = listing("检查目录是否存在");
inline constexpr CallSite kFolderCreate = creation("创建目录");
inline constexpr CallSite kEmptyFolderCheck = listing("检查目录是否存在");
inline constexpr CallSite kEmptyFolderCreate = creation("创建空目录");
// Files refused for names the target folder holds come back to be named.
inline constexpr CallSite kShareTransfer = [] {
    auto site = write("转存分享文件", "share_transfer", true);
    site.transfer_judgement = true;
    site.conflicts_are_answer = true;
    return site;
}();
inline constexpr CallSite kFriendTransfer = write("转存好友文件", "mbox_msg_transfer", true);
inline constexpr CallSite kGroupTransfer = write("转存群组文件", "mbox_group_transfer", true);
inline constexpr CallSite kRename = write("重命名", "filemanager");
inline constexpr CallSite kDeleteRuleList = listing("获取目标目录文件列表(删除规则)");
inline constexpr CallSite kDeleteFile = write("删除文件", "filemanager");
inline constexpr CallSite kMirrorList = listing("获取目标目录(镜像删除)");
inline constexpr CallSite kMirrorDelete = write("镜像删除", "filemanager");
// What a deletion or a transfer whose answer was lost did shows in its folder.
inline constexpr CallSite kWriteCheck = listing("核对未收到应答的提交");

}  // namespace sites

// The account's bdstoken; an answer without one fails.
[[nodiscard]] CallResult<file_api::BdsTokenResponse> read_bdstoken(DriveConversation& drive);

// A folder at `site` (a creation site): a lost answer is simply sent again,
// since a folder that is there already counts as made.
[[nodiscard]] CallResult<file_api::CreateFolderResponse> create_folder(DriveConversation& drive, const CallSite& site,
                                                                       const std::string& path);

// A drive task of the run, followed to its end: a task that failed, or whose
// end could not be learnt, is the failure with its reason. A stop during the
// wait ends as the stop with `drive_task_running`: the drive goes on with the
// work, so the caller books it unconfirmed, neither done nor failed.
[[nodiscard]] CallResult<void> drive_task_done(DriveConversation& drive, std::int64_t taskid);

// How a deletion the drive took ended: the paths a lost answer left unsettled
// (their folder could not be read), neither deleted nor failed; and, when the
// drive's task failed or its end could not be learnt, why (every path failed).
struct DeletionOutcome {
    std::vector<std::string> unsettled;
    std::optional<CallFailure> task_failure;
};

// Deletes `paths` at `site` and follows the drive's task to its end. A lost
// answer is settled by reading the paths' folders: a path gone was deleted,
// one still there is sent again. The failure is the request's own, or a stop
// or an expiry during the task's wait (a stop with drive_task_running).
[[nodiscard]] CallResult<DeletionOutcome> delete_paths(DriveConversation& drive, const CallSite& site,
                                                       std::vector<std::string> paths);

}  // namespace vextral::baidu_sync::executor
