#pragma once
// The client of the cloud drive's web API: one call per drive operation, each
// one request (share verification two) answered by the parsed record or a
// DriveError. The client keeps no account: the Account, whose bdstoken the
// writes carry, comes with every call. It never paces, waits or retries; callers do.
// Copies share one connection pool. A copy bound to a cancellation token
// abandons its request when the token is cancelled; a write (a request marked
// as one where it is built) may follow a token of its own.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_api/account.h"
#include "file_api/drive_error.h"
#include "file_api/drive_queries.h"
#include "file_api/file_manager_records.h"
#include "file_api/file_records.h"
#include "file_api/friend_records.h"
#include "file_api/group_records.h"
#include "file_api/share_records.h"
#include "file_api/task_records.h"
#include "net/http_client.h"
#include "runtime/cancellation_token.h"

namespace vextral::file_api {

template <typename T>
using DriveResult = std::expected<T, DriveError>;

// "https://" and the origin when it names no scheme; no trailing slash.
std::string base_address(std::string_view drive_origin);

// `options` as every drive request has them: besides the stall limit, a
// bound on the whole request, as the maker service's requests have, so a
// drive that trickles an answer cannot hold a task for ever.
net::HttpClientOptions drive_http_options(net::HttpClientOptions options, std::string_view user_agent);

// The `t` of the sub-folder share listing: seconds with up to three decimals,
// trailing zeros (and a bare point) dropped.
std::string share_list_time(std::int64_t unix_millis);

// `surl` without one leading "1".
std::string shorturl_of(std::string_view surl);

class FileApiClient {
public:
    static constexpr std::string_view kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
    static constexpr std::string_view kDesktopUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/91.0.4472.124 "
        "Safari/537.36";

    explicit FileApiClient(std::string_view drive_origin, net::HttpClientOptions options = {});

    // A copy whose requests stop when `token` is cancelled.
    FileApiClient bound_to(runtime::CancellationToken token) const;
    // A copy whose reads stop when `reads` is cancelled and whose writes when
    // `writes` is: a write on the wire may be given longer to bring its answer.
    FileApiClient bound_to(runtime::CancellationToken reads, runtime::CancellationToken writes) const;
    // Test seam for the time stamps of share requests (milliseconds since 1970).
    void set_time_source(std::function<std::int64_t()> unix_millis);
    const std::string& base() const { return base_; }

    // -- listing, folders, token --
    [[nodiscard]] DriveResult<FileListResponse> list_files(const Account& account, const FolderPageQuery& query) const;
    [[nodiscard]] DriveResult<CreateFolderResponse> create_folder(const Account& account, const std::string& path) const;
    [[nodiscard]] DriveResult<std::string> get_bdstoken(const Account& account) const;
    // The same request, answered whatever its errno, so that a caller's retry
    // rule can tell an expired session (-6) from other refusals.
    [[nodiscard]] DriveResult<BdsTokenResponse> get_bdstoken_answer(const Account& account) const;

    // -- file manager and tasks --
    [[nodiscard]] DriveResult<FileOperationTask> copy_files(const Account& account, std::vector<MoveFileItem> items,
                                              std::optional<std::string> ondup = std::nullopt) const;
    [[nodiscard]] DriveResult<FileOperationTask> move_files(const Account& account, std::vector<MoveFileItem> items,
                                              std::optional<std::string> ondup = std::nullopt) const;
    [[nodiscard]] DriveResult<FileOperationTask> rename_files(const Account& account, std::vector<RenameFileItem> items) const;
    [[nodiscard]] DriveResult<FileOperationTask> rename_file(const Account& account, const std::string& path,
                                               const std::string& newname) const;
    [[nodiscard]] DriveResult<FileOperationTask> delete_files(const Account& account, const std::vector<std::string>& paths) const;
    [[nodiscard]] DriveResult<TaskStatusResponse> query_task_status(const Account& account, std::int64_t taskid) const;

    // -- shares of others --
    [[nodiscard]] DriveResult<std::string> verify_share(const Account& account, const std::string& surl,
                                          const std::string& pwd) const;
    [[nodiscard]] DriveResult<BaiduShareListResponse> list_share_files(const Account& account, const ShareListQuery& query) const;
    [[nodiscard]] DriveResult<BaiduShareTransferResponse> transfer_share_files(const Account& account,
                                                                 const ShareTransfer& transfer) const;

    // -- own shares --
    [[nodiscard]] DriveResult<BaiduShareCreateResponse> create_share_link(const Account& account, const ShareCreate& share) const;
    [[nodiscard]] DriveResult<ShareCancelResponse> cancel_shares(const Account& account,
                                                   const std::vector<std::int64_t>& shareid_list) const;
    [[nodiscard]] DriveResult<ShareRecordResponse> list_share_records(const Account& account, std::int32_t num,
                                                        std::int32_t page) const;

    // -- friends and groups --
    [[nodiscard]] DriveResult<BaiduFriendListResponse> list_friends(const Account& account, std::int32_t start,
                                                      std::int32_t limit) const;
    [[nodiscard]] DriveResult<BaiduFriendSessionListResponse> list_friend_sessions(
        const Account& account, std::int64_t to_uk, const std::optional<std::string>& cursor = std::nullopt) const;
    [[nodiscard]] DriveResult<BaiduFriendFileListResponse> list_friend_share_files(const Account& account,
                                                                     const FriendFilesQuery& query) const;
    [[nodiscard]] DriveResult<BaiduGroupListResponse> list_groups(const Account& account, std::int32_t start,
                                                    std::int32_t limit) const;
    [[nodiscard]] DriveResult<BaiduGroupLibraryResponse> list_group_libraries(const Account& account, const std::string& gid,
                                                                std::int32_t limit) const;
    [[nodiscard]] DriveResult<BaiduGroupFileListResponse> list_group_share_files(const Account& account,
                                                                   const GroupFilesQuery& query) const;
    [[nodiscard]] DriveResult<BaiduTransferResponse> transfer_friend_files(const Account& account,
                                                             const FriendTransfer& transfer) const;
    [[nodiscard]] DriveResult<BaiduTransferResponse> transfer_group_files(const Account& account,
                                                            const GroupTransfer& transfer) const;

    // One request through the shared client, bound to this copy's token.
    [[nodiscard]] DriveResult<net::HttpResponse> send(net::HttpRequest request) const;
    std::int64_t now_millis() const;

private:
    // Fills a top-level listing's missing share_id or uk from the share page;
    // fails, naming what is missing, when the page has it not either.
    [[nodiscard]] DriveResult<void> identity_from_share_page(const Account& account, const std::string& sekey,
                                               const std::string& surl, BaiduShareListResponse& listing) const;
    [[nodiscard]] DriveResult<FileOperationTask> submit_move_or_copy(bool copy, const Account& account,
                                                       std::vector<MoveFileItem> items,
                                                       std::optional<std::string> ondup) const;

    net::HttpClient http_;
    std::string base_;
    std::optional<runtime::CancellationToken> cancel_;
    std::optional<runtime::CancellationToken> write_cancel_;
    std::function<std::int64_t()> unix_millis_;
};

}  // namespace vextral::file_api
