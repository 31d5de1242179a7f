#pragma once
// Every drive request of a run is a paced drive call: the shared rate limiter
// under the run's key ("baidu:{uk}" and the call site's API word), the landed
// retry rule with 3 retries, and the call site's label, accepted errnos,
// judgement and log sink. The 19 call sites are one table; the run's code
// names a site and never paces, retries or classifies by itself.
//
// Reads go through a client bound to the run's token, so a stop aborts them in
// flight; writes do not, so a write on the wire gets its answer (and the caller
// records it) before the stop is seen at the next check. Every wait (limiter,
// retry pause) races the token. The calls, retries and limiter waits are
// counted for the run's execution-log row.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baidu_sync/executor/run_log.h"
#include "file_api/file_api_client.h"
#include "pacing/rate_limiter.h"
#include "pacing/retry.h"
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

struct CallSiteSpec {
    std::string_view label;
    std::string_view api_key;
    bool missing_folder_is_answer = false;  // errno -9 is an answer: the folder does not exist
    bool existing_folder_is_success = false;  // errno -12 on a creation: the folder is there
    bool transfer_judgement = false;  // classify_transfer_errno with the answer's show_msg
    bool run_log = false;             // the retry rule's lines go to the run log
    bool writes = false;              // changes the drive: never aborted in flight
};

const CallSiteSpec& call_site(CallSite site);

struct CallFailure {
    enum class Kind {
        Request,         // the request's own error text (network, unreadable answer)
        Drive,           // "{label}: {message}" or the give-up text of the retry rule
        SessionExpired,  // pacing::kSessionExpiredError
        Cancelled,       // the run's token fired
    };
    Kind kind = Kind::Request;
    std::string message;
    std::int32_t last_errno = 0;  // of the last answer, 0 when none came
    std::string last_show_msg;    // of the last share-transfer answer

    bool cancelled() const { return kind == Kind::Cancelled; }
    bool session_expired() const { return kind == Kind::SessionExpired; }
};

template <typename T>
using CallResult = std::expected<T, CallFailure>;

// What the execution-log row reports of a run's requests.
struct ApiCounters {
    std::atomic<std::int32_t> calls{0};    // requests sent
    std::atomic<std::int32_t> retries{0};  // of them, repetitions
    std::atomic<std::int32_t> limiter_waits{0};
    std::atomic<std::int64_t> limiter_wait_ns{0};
};

struct DriveAccountCookies {
    std::string bduss;
    std::string stoken;
    std::string bdstoken;
};

class DriveCalls {
public:
    DriveCalls(pacing::ApiRateLimiter& limiter, const file_api::FileApiClient& client, runtime::Clock& clock,
               runtime::CancellationToken token, const RunLog& log, ApiCounters& counters);

    // The account every call signs in with, and its pacing key ("baidu:{uk}").
    void set_account(std::int64_t uk, std::string bduss, std::string stoken);
    void set_bdstoken(std::string bdstoken) { account_.bdstoken = std::move(bdstoken); }
    const DriveAccountCookies& account() const { return account_; }
    const runtime::CancellationToken& token() const { return token_; }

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
    // One status query of a drive task, unpaced, as batch tasks poll; aborted by a stop.
    file_api::DriveResult<file_api::TaskStatusResponse> query_task(std::int64_t task_id) const;

    runtime::Clock& clock() const { return clock_; }

private:
    template <typename Answer, typename Request>
    CallResult<Answer> paced(CallSite site, Request&& request);

    pacing::ApiRateLimiter& limiter_;
    file_api::FileApiClient read_client_;
    file_api::FileApiClient write_client_;
    runtime::Clock& clock_;
    runtime::CancellationToken token_;
    const RunLog& log_;
    ApiCounters& counters_;
    std::string account_id_;
    DriveAccountCookies account_;
};

}  // namespace vextral::baidu_sync::executor
