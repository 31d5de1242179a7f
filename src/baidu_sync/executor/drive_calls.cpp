#include "baidu_sync/executor/drive_calls.h"

#include <array>

#include <fmt/format.h>

#include "drive_run/task_wait.h"
#include "pacing/pacing_key.h"

namespace vextral::baidu_sync::executor {
namespace {

using drive_run::DriveAccount;
using file_api::FileApiClient;

// As a stopped transfer batch is booked: failed, with the stop as its reason.
constexpr std::string_view kCancelledWaitText = "任务已取消";

constexpr drive_run::CallSite kListing{.missing_folder_is_answer = true};

constexpr auto kSites = [] {
    std::array<drive_run::CallSite, 19> t{};
    auto set = [&t](CallSite site, drive_run::CallSite spec) { t[static_cast<std::size_t>(site)] = spec; };
    auto listing = [](std::string_view label) {
        auto spec = kListing;
        spec.label = label;
        spec.api_key = "file_list";
        return spec;
    };
    auto write = [](std::string_view label, std::string_view api, bool run_log = false) {
        return drive_run::CallSite{.label = label, .api_key = api, .run_log = run_log, .writes = true};
    };
    set(CallSite::Bdstoken, {.label = "获取bdstoken", .api_key = "get_bdstoken"});
    set(CallSite::ShareKey, {.label = "获取分享密钥", .api_key = "share_verify"});
    set(CallSite::ShareIdentity, {.label = "获取分享根目录（获取 share_id/uk）", .api_key = "share_list"});
    set(CallSite::ShareList, {.label = "获取分享文件列表", .api_key = "share_list"});
    set(CallSite::FriendList, {.label = "获取好友文件列表", .api_key = "mbox_msg_shareinfo"});
    set(CallSite::GroupList, {.label = "获取群组文件列表", .api_key = "mbox_group_shareinfo"});
    set(CallSite::TreeList, listing("获取目标目录文件列表"));
    set(CallSite::FolderCheck, listing("检查目录是否存在"));
    auto create = [&](std::string_view label) {
        auto spec = write(label, "create_folder");
        spec.existing_folder_is_success = true;
        return spec;
    };
    set(CallSite::FolderCreate, create("创建目录"));
    set(CallSite::EmptyFolderCheck, listing("检查目录是否存在"));
    set(CallSite::EmptyFolderCreate, create("创建空目录"));
    auto share_transfer = write("转存分享文件", "share_transfer", true);
    share_transfer.transfer_judgement = true;
    set(CallSite::ShareTransfer, share_transfer);
    set(CallSite::FriendTransfer, write("转存好友文件", "mbox_msg_transfer", true));
    set(CallSite::GroupTransfer, write("转存群组文件", "mbox_group_transfer", true));
    set(CallSite::Rename, write("重命名", "filemanager"));
    set(CallSite::DeleteRuleList, listing("获取目标目录文件列表(删除规则)"));
    set(CallSite::DeleteFile, write("删除文件", "filemanager"));
    set(CallSite::MirrorList, listing("获取目标目录(镜像删除)"));
    set(CallSite::MirrorDelete, write("镜像删除", "filemanager"));
    return t;
}();

}  // namespace

const drive_run::CallSite& call_site(CallSite site) { return kSites[static_cast<std::size_t>(site)]; }

DriveCalls::DriveCalls(pacing::ApiRateLimiter& limiter, const file_api::FileApiClient& client, runtime::Clock& clock,
                       runtime::CancellationToken token, const RunLog& log, ApiCounters& counters,
                       std::chrono::milliseconds polling_interval)
    : clock_(clock),
      conversation_({
          .limiter = limiter,
          .client = client,
          .clock = clock,
          .token = std::move(token),
          .account_id = {},
          .account = {},
          .log = [&log](std::string_view level, std::string_view message) { log.emit(level, std::string(message)); },
          .polling_interval = polling_interval,
          .counters = &counters,
      }) {}

void DriveCalls::set_account(std::int64_t uk, std::string bduss, std::string stoken) {
    conversation_.set_account(pacing::pacing_account_id(static_cast<std::uint64_t>(uk)),
                              {std::move(bduss), std::move(stoken), conversation_.account().bdstoken});
}

CallResult<file_api::BdsTokenResponse> DriveCalls::bdstoken() {
    auto answer = call(CallSite::Bdstoken, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.get_bdstoken_answer(a.bduss, a.stoken);
    });
    if (answer && !answer->result) {
        return std::unexpected(CallFailure::because(fmt::format("{}: 获取 bdstoken 失败", call_site(CallSite::Bdstoken).label)));
    }
    return answer;
}

CallResult<std::string> DriveCalls::verify_share(const std::string& surl, const std::string& pwd) {
    return call(CallSite::ShareKey, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.verify_share(a.bduss, a.stoken, a.bdstoken, surl, pwd);
    });
}

CallResult<file_api::BaiduShareListResponse> DriveCalls::list_share(CallSite site, const std::string& sekey,
                                                                    const std::string& surl,
                                                                    const std::optional<std::string>& dir,
                                                                    std::int64_t share_id, std::int64_t sharer_uk,
                                                                    std::int32_t page) {
    return call(site, [&](const FileApiClient& client, const DriveAccount& a) {
        if (!dir) {
            return client.list_share_files(a.bduss, a.stoken, a.bdstoken, sekey, surl,
                                           std::nullopt, std::nullopt, std::nullopt, page);
        }
        return client.list_share_files(a.bduss, a.stoken, a.bdstoken, sekey, surl, dir, share_id,
                                       sharer_uk, page);
    });
}

CallResult<file_api::BaiduFriendFileListResponse> DriveCalls::list_friend(std::int64_t from_uk, std::int64_t to_uk,
                                                                          const std::string& msg_id,
                                                                          const std::string& fs_id, std::int32_t page,
                                                                          std::int32_t num) {
    return call(CallSite::FriendList, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.list_friend_share_files(a.bduss, a.stoken, from_uk, to_uk, msg_id, fs_id, page, num);
    });
}

CallResult<file_api::BaiduGroupFileListResponse> DriveCalls::list_group(std::int64_t from_uk, const std::string& msg_id,
                                                                        const std::string& gid,
                                                                        const std::string& fs_id, std::int32_t page,
                                                                        std::int32_t limit) {
    return call(CallSite::GroupList, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.list_group_share_files(a.bduss, a.stoken, from_uk, msg_id, gid, fs_id, page, limit);
    });
}

CallResult<file_api::FileListResponse> DriveCalls::list_folder(CallSite site, const std::string& dir, std::int32_t page,
                                                               std::int32_t num) {
    return call(site, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.list_files(a.bduss, a.stoken, dir, page, num);
    });
}

CallResult<file_api::CreateFolderResponse> DriveCalls::create_folder(CallSite site, const std::string& path) {
    // A folder that is there already is a success: a lost answer is simply sent again.
    auto made = conversation_.write(
        call_site(site),
        [&](const FileApiClient& client, const DriveAccount& a) {
            return client.create_folder(a.bduss, a.stoken, a.bdstoken, path);
        },
        [] { return true; });
    if (!made) return std::unexpected(std::move(made.error()));
    return std::move(**made);
}

CallResult<file_api::BaiduShareTransferResponse> DriveCalls::transfer_share(const std::string& sekey,
                                                                            std::int64_t share_id,
                                                                            std::int64_t sharer_uk,
                                                                            const std::vector<std::int64_t>& fs_ids,
                                                                            const std::string& save_path,
                                                                            const std::string& surl) {
    return call(CallSite::ShareTransfer, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.transfer_share_files(a.bduss, a.stoken, a.bdstoken, share_id, sharer_uk, sekey,
                                           fs_ids, save_path, surl);
    });
}

CallResult<file_api::BaiduTransferResponse> DriveCalls::transfer_friend(std::int64_t from_uk, std::int64_t to_uk,
                                                                        const std::string& msg_id,
                                                                        const std::vector<std::string>& fs_ids,
                                                                        const std::string& save_path) {
    return call(CallSite::FriendTransfer, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.transfer_friend_files(a.bduss, a.stoken, a.bdstoken, from_uk, to_uk, msg_id,
                                            fs_ids, save_path, std::string("overwrite"));
    });
}

CallResult<file_api::BaiduTransferResponse> DriveCalls::transfer_group(std::int64_t from_uk, const std::string& msg_id,
                                                                       const std::string& gid,
                                                                       const std::vector<std::string>& fs_ids,
                                                                       const std::string& save_path) {
    return call(CallSite::GroupTransfer, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.transfer_group_files(a.bduss, a.stoken, a.bdstoken, from_uk, msg_id, gid,
                                           fs_ids, save_path, std::string("overwrite"));
    });
}

CallResult<file_api::FileOperationTask> DriveCalls::rename(const std::string& path, const std::string& new_name) {
    return call(CallSite::Rename, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.rename_file(a.bduss, a.stoken, a.bdstoken, path, new_name);
    });
}

CallResult<file_api::FileOperationTask> DriveCalls::delete_paths(CallSite site, const std::vector<std::string>& paths) {
    return call(site, [&](const FileApiClient& client, const DriveAccount& a) {
        return client.delete_files(a.bduss, a.stoken, a.bdstoken, paths);
    });
}

CallResult<void> DriveCalls::finished(CallResult<file_api::FileOperationTask> answer) {
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->taskid == 0) return {};  // the drive did the work at once
    auto status = drive_run::wait_for_drive_task(conversation_, answer->taskid);
    if (!status && status.error().cancelled()) {
        return std::unexpected(CallFailure::because(std::string(kCancelledWaitText)));
    }
    if (!status) return std::unexpected(std::move(status.error()));
    if (status->status != "success") {
        return std::unexpected(CallFailure::because(fmt::format("任务失败: task_errno={}", status->task_errno)));
    }
    return {};
}

}  // namespace vextral::baidu_sync::executor
