#include "baidu_sync/executor/call_sites.h"

#include <fmt/format.h>

#include "drive_run/task_wait.h"

namespace vextral::baidu_sync::executor {

CallResult<file_api::BdsTokenResponse> read_bdstoken(DriveConversation& drive) {
    auto answer = drive.call(sites::kBdstoken, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.get_bdstoken_answer(a);
    });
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
    return std::move(**made);
}

CallResult<file_api::FileOperationTask> request_deletion(DriveConversation& drive, const CallSite& site,
                                                         const std::vector<std::string>& paths) {
    return drive.call(site, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.delete_files(a, paths);
    });
}

CallResult<void> drive_task_done(DriveConversation& drive, std::int64_t taskid) {
    auto status = drive_run::wait_for_drive_task(drive, taskid);
    if (!status && status.error().cancelled()) {
        return std::unexpected(CallFailure::because(std::string(drive_run::kCancelledText)));
    }
    if (!status) return std::unexpected(std::move(status.error()));
    if (status->status != "success") {
        return std::unexpected(CallFailure::because(fmt::format("任务失败: task_errno={}", status->task_errno)));
    }
    return {};
}

CallResult<void> finished(DriveConversation& drive, CallResult<file_api::FileOperationTask> answer) {
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->taskid == 0) return {};  // the drive did the work at once
    return drive_task_done(drive, answer->taskid);
}

}  // namespace vextral::baidu_sync::executor
