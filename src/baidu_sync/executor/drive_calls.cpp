#include "baidu_sync/executor/drive_calls.h"

#include <array>
#include <type_traits>

#include "pacing/errno_action.h"
#include "pacing/pacing_key.h"

namespace vextral::baidu_sync::executor {
namespace {

using namespace std::chrono_literals;
using file_api::DriveError;
using pacing::ErrnoAction;

constexpr std::uint32_t kRetries = 3;
// A limiter that hands out its permit at once is no wait worth counting.
constexpr auto kCountedWait = 1ms;

constexpr CallSiteSpec kListing{.missing_folder_is_answer = true};

constexpr auto kSites = [] {
    std::array<CallSiteSpec, 19> t{};
    auto set = [&t](CallSite site, CallSiteSpec spec) { t[static_cast<std::size_t>(site)] = spec; };
    set(CallSite::Bdstoken, {"获取bdstoken", "get_bdstoken"});
    set(CallSite::ShareKey, {"获取分享密钥", "share_verify"});
    set(CallSite::ShareIdentity, {"获取分享根目录（获取 share_id/uk）", "share_list"});
    set(CallSite::ShareList, {"获取分享文件列表", "share_list"});
    set(CallSite::FriendList, {"获取好友文件列表", "mbox_msg_shareinfo"});
    set(CallSite::GroupList, {"获取群组文件列表", "mbox_group_shareinfo"});
    set(CallSite::TreeList, {"获取目标目录文件列表", "file_list", true});
    set(CallSite::FolderCheck, {"检查目录是否存在", "file_list", true});
    set(CallSite::FolderCreate, {"创建目录", "create_folder", false, true, false, false, true});
    set(CallSite::EmptyFolderCheck, {"检查目录是否存在", "file_list", true});
    set(CallSite::EmptyFolderCreate, {"创建空目录", "create_folder", false, true, false, false, true});
    set(CallSite::ShareTransfer, {"转存分享文件", "share_transfer", false, false, true, true, true});
    set(CallSite::FriendTransfer, {"转存好友文件", "mbox_msg_transfer", false, false, false, true, true});
    set(CallSite::GroupTransfer, {"转存群组文件", "mbox_group_transfer", false, false, false, true, true});
    set(CallSite::Rename, {"重命名", "filemanager", false, false, false, false, true});
    set(CallSite::DeleteRuleList, {"获取目标目录文件列表(删除规则)", "file_list", true});
    set(CallSite::DeleteFile, {"删除文件", "filemanager", false, false, false, false, true});
    set(CallSite::MirrorList, {"获取目标目录(镜像删除)", "file_list", true});
    set(CallSite::MirrorDelete, {"镜像删除", "filemanager", false, false, false, false, true});
    return t;
}();

template <typename Answer>
std::int32_t errno_of(const Answer& answer) {
    if constexpr (std::is_same_v<Answer, std::string>) {
        return 0;  // a share key: the client has judged the answer already
    } else {
        return answer.errno_code;
    }
}

template <typename Answer>
std::string show_msg_of(const Answer& answer) {
    if constexpr (std::is_same_v<Answer, file_api::BaiduShareTransferResponse>) {
        return answer.show_msg;
    } else {
        return {};
    }
}

template <typename Answer>
ErrnoAction judge(const CallSiteSpec& spec, const Answer& answer) {
    auto code = errno_of(answer);
    if (code == 0) return ErrnoAction::success();
    if (spec.missing_folder_is_answer && code == -9) return ErrnoAction::success();
    if (spec.existing_folder_is_success && code == -12) return ErrnoAction::success();
    if (spec.transfer_judgement) return pacing::classify_transfer_errno(code, show_msg_of(answer));
    return pacing::classify_errno(code);
}

pacing::detail::FailedRequest failed(const DriveError& error) {
    if (error.transport) return pacing::detail::failed_request(*error.transport);
    return pacing::detail::failed_request(error.message);
}

CallFailure::Kind failure_kind(pacing::RetryError::Kind kind) {
    switch (kind) {
        case pacing::RetryError::Kind::Drive: return CallFailure::Kind::Drive;
        case pacing::RetryError::Kind::SessionExpired: return CallFailure::Kind::SessionExpired;
        case pacing::RetryError::Kind::Cancelled: return CallFailure::Kind::Cancelled;
        case pacing::RetryError::Kind::Request: break;
    }
    return CallFailure::Kind::Request;
}

}  // namespace

const CallSiteSpec& call_site(CallSite site) { return kSites[static_cast<std::size_t>(site)]; }

DriveCalls::DriveCalls(pacing::ApiRateLimiter& limiter, const file_api::FileApiClient& client, runtime::Clock& clock,
                       runtime::CancellationToken token, const RunLog& log, ApiCounters& counters)
    : limiter_(limiter),
      read_client_(client.bound_to(token)),
      write_client_(client),
      clock_(clock),
      token_(std::move(token)),
      log_(log),
      counters_(counters) {}

void DriveCalls::set_account(std::int64_t uk, std::string bduss, std::string stoken) {
    account_id_ = pacing::pacing_account_id(static_cast<std::uint64_t>(uk));
    account_.bduss = std::move(bduss);
    account_.stoken = std::move(stoken);
}

template <typename Answer, typename Request>
CallResult<Answer> DriveCalls::paced(CallSite site, Request&& request) {
    const auto& spec = call_site(site);
    pacing::RetryLogSink sink;
    if (spec.run_log) {
        sink = [this](std::string_view level, std::string_view message) { log_.emit(level, std::string(message)); };
    }
    pacing::PacedCall call{limiter_, {account_id_, std::string(spec.api_key)}, std::string(spec.label), kRetries,
                           std::move(sink), token_};
    const auto& client = spec.writes ? write_client_ : read_client_;
    std::optional<Answer> answer;
    CallFailure last;
    std::uint32_t attempt = 0;
    // When the next attempt would start if the limiter let it through at once.
    auto ready_at = clock_.now();
    auto outcome = pacing::detail::run_attempts(call, [&]() -> pacing::detail::AttemptOutcome {
        auto waited = clock_.now() - ready_at;
        if (waited >= kCountedWait) {
            ++counters_.limiter_waits;
            counters_.limiter_wait_ns += waited.count();
        }
        ++counters_.calls;
        if (attempt > 0) ++counters_.retries;
        auto result = request(client);
        auto pause = std::chrono::seconds(5 * (attempt + 1));
        ++attempt;
        if (!result) {
            ready_at = clock_.now() + pause;
            return failed(result.error());
        }
        last.last_errno = errno_of(*result);
        last.last_show_msg = show_msg_of(*result);
        auto action = judge(spec, *result);
        ready_at = clock_.now() + action.delay;
        answer = std::move(*result);
        return action;
    });
    if (outcome) return std::move(*answer);
    auto& error = outcome.error();
    last.kind = failure_kind(error.kind);
    last.message = std::move(error.message);
    // A read that a stop aborted in flight ends as the stop; a write keeps its own outcome.
    if (last.kind == CallFailure::Kind::Request && !spec.writes && token_.is_cancelled()) {
        last.kind = CallFailure::Kind::Cancelled;
        last.message = std::string(pacing::kCancelledError);
    }
    return std::unexpected(std::move(last));
}

CallResult<file_api::BdsTokenResponse> DriveCalls::bdstoken() {
    auto answer = paced<file_api::BdsTokenResponse>(CallSite::Bdstoken, [&](const file_api::FileApiClient& client) {
        return client.get_bdstoken_answer(account_.bduss, account_.stoken);
    });
    if (answer && !answer->result) {
        return std::unexpected(CallFailure{CallFailure::Kind::Drive,
                                           fmt::format("{}: 获取 bdstoken 失败", call_site(CallSite::Bdstoken).label)});
    }
    return answer;
}

CallResult<std::string> DriveCalls::verify_share(const std::string& surl, const std::string& pwd) {
    return paced<std::string>(CallSite::ShareKey, [&](const file_api::FileApiClient& client) {
        return client.verify_share(account_.bduss, account_.stoken, account_.bdstoken, surl, pwd);
    });
}

CallResult<file_api::BaiduShareListResponse> DriveCalls::list_share(CallSite site, const std::string& sekey,
                                                                    const std::string& surl,
                                                                    const std::optional<std::string>& dir,
                                                                    std::int64_t share_id, std::int64_t sharer_uk,
                                                                    std::int32_t page) {
    return paced<file_api::BaiduShareListResponse>(site, [&](const file_api::FileApiClient& client) {
        if (!dir) {
            return client.list_share_files(account_.bduss, account_.stoken, account_.bdstoken, sekey, surl,
                                           std::nullopt, std::nullopt, std::nullopt, page);
        }
        return client.list_share_files(account_.bduss, account_.stoken, account_.bdstoken, sekey, surl, dir, share_id,
                                       sharer_uk, page);
    });
}

CallResult<file_api::BaiduFriendFileListResponse> DriveCalls::list_friend(std::int64_t from_uk, std::int64_t to_uk,
                                                                          const std::string& msg_id,
                                                                          const std::string& fs_id, std::int32_t page,
                                                                          std::int32_t num) {
    return paced<file_api::BaiduFriendFileListResponse>(CallSite::FriendList, [&](const file_api::FileApiClient& client) {
        return client.list_friend_share_files(account_.bduss, account_.stoken, from_uk, to_uk, msg_id, fs_id, page, num);
    });
}

CallResult<file_api::BaiduGroupFileListResponse> DriveCalls::list_group(std::int64_t from_uk, const std::string& msg_id,
                                                                        const std::string& gid,
                                                                        const std::string& fs_id, std::int32_t page,
                                                                        std::int32_t limit) {
    return paced<file_api::BaiduGroupFileListResponse>(CallSite::GroupList, [&](const file_api::FileApiClient& client) {
        return client.list_group_share_files(account_.bduss, account_.stoken, from_uk, msg_id, gid, fs_id, page, limit);
    });
}

CallResult<file_api::FileListResponse> DriveCalls::list_folder(CallSite site, const std::string& dir, std::int32_t page,
                                                               std::int32_t num) {
    return paced<file_api::FileListResponse>(site, [&](const file_api::FileApiClient& client) {
        return client.list_files(account_.bduss, account_.stoken, dir, page, num);
    });
}

CallResult<file_api::CreateFolderResponse> DriveCalls::create_folder(CallSite site, const std::string& path) {
    return paced<file_api::CreateFolderResponse>(site, [&](const file_api::FileApiClient& client) {
        return client.create_folder(account_.bduss, account_.stoken, account_.bdstoken, path);
    });
}

CallResult<file_api::BaiduShareTransferResponse> DriveCalls::transfer_share(const std::string& sekey,
                                                                            std::int64_t share_id,
                                                                            std::int64_t sharer_uk,
                                                                            const std::vector<std::int64_t>& fs_ids,
                                                                            const std::string& save_path,
                                                                            const std::string& surl) {
    return paced<file_api::BaiduShareTransferResponse>(CallSite::ShareTransfer, [&](const file_api::FileApiClient& client) {
        return client.transfer_share_files(account_.bduss, account_.stoken, account_.bdstoken, share_id, sharer_uk, sekey,
                                           fs_ids, save_path, surl);
    });
}

CallResult<file_api::BaiduTransferResponse> DriveCalls::transfer_friend(std::int64_t from_uk, std::int64_t to_uk,
                                                                        const std::string& msg_id,
                                                                        const std::vector<std::string>& fs_ids,
                                                                        const std::string& save_path) {
    return paced<file_api::BaiduTransferResponse>(CallSite::FriendTransfer, [&](const file_api::FileApiClient& client) {
        return client.transfer_friend_files(account_.bduss, account_.stoken, account_.bdstoken, from_uk, to_uk, msg_id,
                                            fs_ids, save_path, std::string("overwrite"));
    });
}

CallResult<file_api::BaiduTransferResponse> DriveCalls::transfer_group(std::int64_t from_uk, const std::string& msg_id,
                                                                       const std::string& gid,
                                                                       const std::vector<std::string>& fs_ids,
                                                                       const std::string& save_path) {
    return paced<file_api::BaiduTransferResponse>(CallSite::GroupTransfer, [&](const file_api::FileApiClient& client) {
        return client.transfer_group_files(account_.bduss, account_.stoken, account_.bdstoken, from_uk, msg_id, gid,
                                           fs_ids, save_path, std::string("overwrite"));
    });
}

CallResult<file_api::FileOperationTask> DriveCalls::rename(const std::string& path, const std::string& new_name) {
    return paced<file_api::FileOperationTask>(CallSite::Rename, [&](const file_api::FileApiClient& client) {
        return client.rename_file(account_.bduss, account_.stoken, account_.bdstoken, path, new_name);
    });
}

CallResult<file_api::FileOperationTask> DriveCalls::delete_paths(CallSite site, const std::vector<std::string>& paths) {
    return paced<file_api::FileOperationTask>(site, [&](const file_api::FileApiClient& client) {
        return client.delete_files(account_.bduss, account_.stoken, account_.bdstoken, paths);
    });
}

file_api::DriveResult<file_api::TaskStatusResponse> DriveCalls::query_task(std::int64_t task_id) const {
    return read_client_.query_task_status(account_.bduss, account_.stoken, task_id);
}

}  // namespace vextral::baidu_sync::executor
