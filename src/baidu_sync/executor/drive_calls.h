#pragma once
// Every drive request of a run is a call of the run's drive conversation: the
// shared rate limiter under the run's key ("baidu:{uk}" and the call site's API
// word), the retry rule with 3 retries, and the call site's label, accepted
// errnos, judgement and log choice. The 19 call sites are one table; the run's
// code names a site and never paces, retries or classifies by itself.
//
// Reads are aborted in flight by a stop; writes are not, so a write on the
// wire gets its answer (and the caller records it) before the stop is seen at
// the next check. A write whose answer was lost after it went out whole is not
// sent again: it fails unconfirmed. The calls, retries and limiter waits are
// counted for the run's execution-log row.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baidu_sync/executor/run_log.h"
#include "drive_run/call_failure.h"
#include "drive_run/call_site.h"
#include "drive_run/drive_conversation.h"
#include "file_api/file_api_client.h"
#include "pacing/rate_limiter.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync::executor {

enum class CallSite {
    Bdstoken,
    ShareKey,
    ShareIdentity,
    ShareList,
    FriendList,
    GroupList,
    TreeList,
    FolderCheck,
    FolderCreate,
    EmptyFolderCheck,
    EmptyFolderCreate,
    ShareTransfer,
    FriendTransfer,
    GroupTransfer,
    Rename,
    DeleteRuleList,
    DeleteFile,
    MirrorList,
    MirrorDelete,
};

const drive_run::CallSite& call_site(CallSite site);

using drive_run::CallFailure;
using drive_run::CallResult;
// What the execution-log row reports of a run's requests.
using ApiCounters = drive_run::CallCounters;
using DriveAccountCookies = drive_run::DriveAccount;

class DriveCalls {
public:
    DriveCalls(pacing::ApiRateLimiter& limiter, const file_api::FileApiClient& client, runtime::Clock& clock,
               runtime::CancellationToken token, const RunLog& log, ApiCounters& counters,
               std::chrono::milliseconds polling_interval = std::chrono::milliseconds(1000));

    // The account every call signs in with, and its pacing key ("baidu:{uk}").
    void set_account(std::int64_t uk, std::string bduss, std::string stoken);
    void set_bdstoken(std::string bdstoken) { conversation_.set_bdstoken(std::move(bdstoken)); }
    const DriveAccountCookies& account() const { return conversation_.account(); }
    const runtime::CancellationToken& token() const { return conversation_.token(); }

    CallResult<file_api::BdsTokenResponse> bdstoken();
    CallResult<std::string> verify_share(const std::string& surl, const std::string& pwd);
    // Root form when `dir` is none, else the directory form; `site` names the caller.
    CallResult<file_api::BaiduShareListResponse> list_share(CallSite site, const std::string& sekey,
                                                            const std::string& surl,
                                                            const std::optional<std::string>& dir,
                                                            std::int64_t share_id, std::int64_t sharer_uk,
                                                            std::int32_t page);
    CallResult<file_api::BaiduFriendFileListResponse> list_friend(std::int64_t from_uk, std::int64_t to_uk,
                                                                  const std::string& msg_id, const std::string& fs_id,
                                                                  std::int32_t page, std::int32_t num);
    CallResult<file_api::BaiduGroupFileListResponse> list_group(std::int64_t from_uk, const std::string& msg_id,
                                                                const std::string& gid, const std::string& fs_id,
                                                                std::int32_t page, std::int32_t limit);
    CallResult<file_api::FileListResponse> list_folder(CallSite site, const std::string& dir, std::int32_t page,
                                                       std::int32_t num);
    CallResult<file_api::CreateFolderResponse> create_folder(CallSite site, const std::string& path);
    CallResult<file_api::BaiduShareTransferResponse> transfer_share(const std::string& sekey, std::int64_t share_id,
                                                                    std::int64_t sharer_uk,
                                                                    const std::vector<std::int64_t>& fs_ids,
                                                                    const std::string& save_path,
                                                                    const std::string& surl);
    CallResult<file_api::BaiduTransferResponse> transfer_friend(std::int64_t from_uk, std::int64_t to_uk,
                                                                const std::string& msg_id,
                                                                const std::vector<std::string>& fs_ids,
                                                                const std::string& save_path);
    CallResult<file_api::BaiduTransferResponse> transfer_group(std::int64_t from_uk, const std::string& msg_id,
                                                               const std::string& gid,
                                                               const std::vector<std::string>& fs_ids,
                                                               const std::string& save_path);
    CallResult<file_api::FileOperationTask> rename(const std::string& path, const std::string& new_name);
    CallResult<file_api::FileOperationTask> delete_paths(CallSite site, const std::vector<std::string>& paths);
    // A rename or deletion is done only when the drive's task says so: an
    // answer with a task is followed with the one drive-task wait, and a task
    // that failed, or whose end could not be learnt, is the call's failure
    // with its reason. A stop during the wait leaves the work unconfirmed: a
    // failure whose text says so, so the caller books it failed, not undone.
    CallResult<void> finished(CallResult<file_api::FileOperationTask> answer);
    // The conversation itself, for the listing, the task wait and the checks.
    drive_run::DriveConversation& conversation() { return conversation_; }

    runtime::Clock& clock() const { return clock_; }

private:
    template <typename Request>
    auto call(CallSite site, Request&& request) {
        return conversation_.call(call_site(site), std::forward<Request>(request));
    }

    runtime::Clock& clock_;
    drive_run::DriveConversation conversation_;
};

}  // namespace vextral::baidu_sync::executor
