/*
 * Handles the drive requests whose answers need a second look before they count as success. They
 * go through the run's DriveConversation; a write also passes a callback that, after a lost
 * answer, decides whether to send again. delete_paths ends in drive_task_done, because an accepted
 * deletion may only have started a task on the drive.
 */
#include "baidu_sync/executor/call_sites.h"

#include <fmt/format.h>

#include "baidu_sync/executor/sync_paths.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "drive_run/task_wait.h"

namespace vextral::baidu_sync::executor {
namespace {
constexpr std::int32_t kCheckPageSize = 1000;
}  // namespace

CallResult<file_api::BdsTokenResponse> read_bdstoken(DriveConversation& drive) {
    auto answer = drive.call(sites::kBdstoken, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.get_bdstoken_answer(a);
    });
    // An answer can arrive without a result; failing here lets callers dereference result without
    // a check.
    if (answer && !answer->result) {
        return std::unexpected(CallFailure::because(fmt::format("{}: 获取 bdstoken 失败", sites::kBdstoken.label)));
    }
    return answer;
}

CallResult<file_api::CreateFolderResponse> create_folder(DriveConversation& drive, const CallSite& site,
                                                         const std::string& path) {
    auto made = drive.write(
        site,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.create_folder(a, path);
        },
        [] { return true; });
    if (!made) return std::unexpected(std::move(made.error()));
    // The inner optional is empty only when the callback declines to send again; this one always
    // agrees, so both dereferences hold.
    return std::move(**made);
}

CallResult<void> drive_task_done(DriveConversation& drive, std::int64_t taskid) {
    auto status = drive_run::wait_for_drive_task(drive, taskid);
    if (!status) return std::unexpected(std::move(status.error()));
    if (status->status != "success") {
        return std::unexpected(CallFailure::because(fmt::format("任务失败: task_errno={}", status->task_errno)));
    }
    return {};
}

CallResult<DeletionOutcome> delete_paths(DriveConversation& drive, const CallSite& site, std::vector<std::string> paths) {
    DeletionOutcome outcome;
    // Of three paths, one gone, one still listed and one in an unreadable folder, the first drops
    // out, the second stays in paths and the third moves to unsettled. The request captures paths
    // by reference, so a resend carries only the second.
    auto before_resend = [&] {
        auto split = drive_run::split_after_lost_answer(
            paths,
            [&](const std::string& dir) { return drive_run::folder_names(drive, sites::kWriteCheck, dir, kCheckPageSize); },
            [](drive_run::ListedFolders& folders, const std::string& path) {
                auto parent = parent_path(path);
                // A path directly under the root has an empty parent, and its folder is then
                // listed as "/".
                return drive_run::state_by_source(folders.names(parent.empty() ? "/" : std::string(parent)),
                                                  std::string(last_name(path)));
            });
        for (auto& path : split.unsure) outcome.unsettled.push_back(std::move(path));
        paths = std::move(split.resend);
        return !paths.empty();
    };
    auto answer = drive.write(
        site,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) { return client.delete_files(a, paths); },
        before_resend);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // No answer: the check found every path gone, or left the rest unsettled.
    if (!*answer || (*answer)->taskid == 0) return outcome;
    if (auto done = drive_task_done(drive, (*answer)->taskid); !done) {
        // A stop or expiry is returned as the error; any other task failure travels in the
        // outcome, so the unsettled paths still reach the caller with it.
        if (done.error().ends_run()) return std::unexpected(std::move(done.error()));
        outcome.task_failure = std::move(done.error());
    }
    return outcome;
}

}  // namespace vextral::baidu_sync::executor
