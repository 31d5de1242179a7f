// Friends, groups, what is shared in them, and its transfer.
#include <nlohmann/json.hpp>

#include "file_api/file_api_client.h"
#include "file_api/percent_encode.h"
#include "file_api/request_frame.h"
#include "net/redact_url.h"

namespace vextral::file_api {
namespace {

using net::HttpMethod;

// Sends one request and reads the whole body into R; the parse failure is
// "解析{words}失败: {reader} | body: {whole body}".
template <typename R>
DriveResult<std::pair<R, std::string>> fetch(const FileApiClient& client, net::HttpRequest request,
                                             std::string_view words) {
    // The request is consumed here, so callers that still need the url for logging pass a copy
    // into it and keep their own. A failure from send is passed on unchanged, without the wording
    // in words.
    auto response = client.send(std::move(request));
    if (!response) return std::unexpected(std::move(response.error()));
    auto record = parse_drive_answer<R>(response->body);
    if (!record) {
        return std::unexpected(
            DriveError::parse(fmt::format("解析{}失败: {} | body: {}", words, record.error(), response->body)));
    }
    // The body is moved only after the parse and after the failure message has used it. It travels
    // with the record because the callers log the raw answer when its errno is not zero.
    return std::pair<R, std::string>{std::move(*record), std::move(response->body)};
}

// The arguments fill HttpRequest by position: method, url, headers, body, agent. A GET has no
// body, and the agent stays empty unless the caller names one, as the two shared-file listings do.
net::HttpRequest get_request(std::string url, std::string cookie, std::optional<std::string> agent = std::nullopt) {
    return {HttpMethod::Get, std::move(url), {{"Cookie", std::move(cookie)}}, std::nullopt, std::move(agent)};
}

// The body must arrive already encoded, since nothing is escaped here. The Content-Type header
// only declares the form format.
net::HttpRequest form_request(std::string url, std::string cookie, std::string body) {
    return {HttpMethod::Post, std::move(url), {{"Cookie", std::move(cookie)}, {"Content-Type", std::string(kFormType)}},
            std::move(body), std::nullopt};
}

// Turns ids into JSON text: the items 12 and 34 become ["12","34"], and an empty vector becomes
// []. dump throws on text that is not valid UTF-8, and the catch turns that into an operation
// error so that no exception leaves the client.
DriveResult<std::string> string_list_json(const std::vector<std::string>& items) {
    try {
        return nlohmann::json(items).dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(DriveError::operation(e.what()));
    }
}

}  // namespace

// Fetches one page, with start and limit sent as given. An error result means that sending or
// parsing failed. A refusal by the drive still comes back as a record, so the caller must check
// errno_code before using the records.
DriveResult<BaiduFriendListResponse> FileApiClient::list_friends(const Account& account, std::int32_t start,
                                                                 std::int32_t limit) const {
    auto url = fmt::format("{}/mbox/relation/getfollowlist?clienttype=0&app_id=250528&web=1&start={}&limit={}", base_,
                           start, limit);
    auto result = fetch<BaiduFriendListResponse>(*this, get_request(url, cookie_header(account)), "好友列表");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, body] = *result;
    if (record.errno_code != 0) {
        logging::error(kLogTarget, "获取好友列表失败: url={}, errno={}, response={}", url, record.errno_code, body);
    }
    // record is a structured binding into result, which a plain return would copy. The explicit
    // move avoids copying the whole list.
    return std::move(record);
}

// Pages by cursor instead of by start: the first call passes none, and a later one passes the
// cursor found in the previous answer's records.
DriveResult<BaiduFriendSessionListResponse> FileApiClient::list_friend_sessions(
    const Account& account, std::int64_t to_uk,
    const std::optional<std::string>& cursor) const {
    auto url = fmt::format("{}/mbox/msg/sessioninfo?clienttype=0&app_id=250528&web=1", base_);
    auto body = fmt::format("type=2&to_uk={}", to_uk);
    // The cursor is text from the drive, so it is encoded to stay one form field. The field is
    // left out only for nullopt; an empty string would still send "cursor=".
    if (cursor) body += "&cursor=" + form_urlencode(*cursor);
    auto result = fetch<BaiduFriendSessionListResponse>(
        *this, form_request(url, cookie_header(account), std::move(body)), "好友会话列表");
    if (!result) return std::unexpected(std::move(result.error()));
    // The answer is bound as text because body already names the form that was moved into the
    // request.
    auto& [record, text] = *result;
    if (record.errno_code != 0) {
        logging::error(kLogTarget, "获取好友会话列表失败: url={}, errno={}, response={}", url, record.errno_code, text);
    }
    return std::move(record);
}

DriveResult<BaiduFriendFileListResponse> FileApiClient::list_friend_share_files(const Account& account,
                                                                                const FriendFilesQuery& query) const {
    // The names bind by position, not by member name, so they must follow the declaration order of
    // FriendFilesQuery. Swapping two members of the same type there would still compile and send
    // the wrong values.
    const auto& [from_uk, to_uk, msg_id, fs_id, page, num] = query;
    auto url = fmt::format("{}/mbox/msg/shareinfo?from_uk={}&msg_id={}&to_uk={}&type=1&num={}&page={}&fs_id={}", base_,
                           from_uk, percent_encode(msg_id), to_uk, num, page, percent_encode(fs_id));
    auto result = fetch<BaiduFriendFileListResponse>(
        *this, get_request(url, cookie_header(account), std::string(kDesktopUserAgent)), "好友文件列表");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, body] = *result;
    // Records that were read prove the member was there, so the body is searched only when the
    // list is empty. That separates "records": [] (present, nothing in it) from an answer without
    // the member. The result replaces whatever parsing left in the flag.
    record.records_present = !record.records.empty() || has_top_level_member(body, "records");
    if (record.errno_code != 0) {
        logging::error(kLogTarget, "获取好友文件列表失败: url={}, from_uk={}, msg_id={}, errno={}, response={}", url,
                       from_uk, msg_id, record.errno_code, body);
    }
    return std::move(record);
}

DriveResult<BaiduGroupListResponse> FileApiClient::list_groups(const Account& account, std::int32_t start,
                                                               std::int32_t limit) const {
    auto url = fmt::format("{}/mbox/group/list?clienttype=0&app_id=250528&web=1&start={}&limit={}&type=0", base_, start,
                           limit);
    auto result = fetch<BaiduGroupListResponse>(*this, get_request(url, cookie_header(account)), "群组列表");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, body] = *result;
    if (record.errno_code != 0) {
        logging::error(kLogTarget, "获取群组列表失败: url={}, errno={}, response={}", url, record.errno_code, body);
    }
    return std::move(record);
}

// Only a limit is sent, with no start or cursor, so this call cannot ask for a later page. gid is
// text and is therefore encoded, unlike the numeric limit.
DriveResult<BaiduGroupLibraryResponse> FileApiClient::list_group_libraries(const Account& account,
                                                                           const std::string& gid,
                                                                           std::int32_t limit) const {
    auto url = fmt::format("{}/mbox/group/listshare?clienttype=0&app_id=250528&web=1&type=2&gid={}&limit={}&desc=1",
                           base_, percent_encode(gid), limit);
    auto result =
        fetch<BaiduGroupLibraryResponse>(*this, get_request(url, cookie_header(account)), "群组文件库列表");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, body] = *result;
    if (record.errno_code != 0) {
        logging::error(kLogTarget, "获取群组文件库列表失败: url={}, gid={}, errno={}, response={}", url, gid,
                       record.errno_code, body);
    }
    return std::move(record);
}

// Uses the same endpoint as the friend listing, but with type=2 and a gid where that one sends
// type=1 and to_uk. The page size is called limit here and num there.
DriveResult<BaiduGroupFileListResponse> FileApiClient::list_group_share_files(const Account& account,
                                                                              const GroupFilesQuery& query) const {
    const auto& [from_uk, msg_id, gid, fs_id, page, limit] = query;
    auto url = fmt::format("{}/mbox/msg/shareinfo?from_uk={}&msg_id={}&type=2&page={}&fs_id={}&gid={}&limit={}&desc=1",
                           base_, from_uk, percent_encode(msg_id), page, percent_encode(fs_id), percent_encode(gid),
                           limit);
    auto result = fetch<BaiduGroupFileListResponse>(
        *this, get_request(url, cookie_header(account), std::string(kDesktopUserAgent)), "群组文件列表");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, body] = *result;
    // Same rule as for friends: an empty list counts as present only if the body has a top-level
    // "records".
    record.records_present = !record.records.empty() || has_top_level_member(body, "records");
    if (record.errno_code != 0) {
        logging::error(kLogTarget, "获取群组文件列表失败: url={}, from_uk={}, msg_id={}, gid={}, errno={}, response={}", url,
                       from_uk, msg_id, gid, record.errno_code, body);
    }
    return std::move(record);
}

// Builds the id list first, then the form, then sends it. As with the listings, a non-zero errno
// is logged but returned as a record, so having a value does not mean the files were transferred.
DriveResult<BaiduTransferResponse> FileApiClient::transfer_friend_files(const Account& account,
                                                                        const FriendTransfer& transfer) const {
    const auto& [from_uk, to_uk, msg_id, fs_ids, save_path, ondup] = transfer;
    auto url = fmt::format("{}/mbox/msg/transfer", base_);
    // Done before anything is sent, so ids that cannot be written as JSON end the call without
    // touching the drive. The text is kept because the failure log prints it too.
    auto ids = string_list_json(fs_ids);
    if (!ids) return std::unexpected(std::move(ids.error()));
    // The ids are encoded twice over: first as a JSON array, then percent-encoded, because its
    // quotes, brackets and commas have to fit in one form value. Without an ondup from the caller,
    // "overwrite" is sent.
    auto body = fmt::format("from_uk={}&to_uk={}&msg_id={}&fs_ids={}&path={}&ondup={}&async=4&type=1&bdstoken={}",
                            from_uk, to_uk, percent_encode(msg_id), percent_encode(*ids), percent_encode(save_path),
                            percent_encode(ondup.value_or("overwrite")), percent_encode(account.bdstoken));
    // Both transfers pass through as_write, while the listings, including the session list that is
    // also a POST, do not. A new call that changes the drive should follow the transfers.
    auto result = fetch<BaiduTransferResponse>(
        *this, as_write(form_request(url, cookie_header(account), std::move(body))), "好友转存响应");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, text] = *result;
    if (record.errno_code != 0) {
        logging::error(kLogTarget,
                       "好友文件转存失败: url={}, from_uk={}, msg_id={}, fs_ids={}, save_path={}, errno={}, response={}",
                       url, from_uk, msg_id, *ids, save_path, record.errno_code, text);
    }
    return std::move(record);
}

// Differs from the friend transfer in naming the group by gid instead of to_uk and in sending
// type=2. The order of work and the meaning of the result are the same.
DriveResult<BaiduTransferResponse> FileApiClient::transfer_group_files(const Account& account,
                                                                       const GroupTransfer& transfer) const {
    // Bound by position like the other queries; the order differs from FriendTransfer, so the two
    // lists of names cannot be exchanged.
    const auto& [from_uk, msg_id, gid, fs_ids, save_path, ondup] = transfer;
    auto url = fmt::format("{}/mbox/msg/transfer", base_);
    auto ids = string_list_json(fs_ids);
    if (!ids) return std::unexpected(std::move(ids.error()));
    auto body = fmt::format("from_uk={}&msg_id={}&path={}&ondup={}&async=4&fs_ids={}&type=2&gid={}&bdstoken={}",
                            from_uk, percent_encode(msg_id), percent_encode(save_path),
                            percent_encode(ondup.value_or("overwrite")), percent_encode(*ids), percent_encode(gid),
                            percent_encode(account.bdstoken));
    auto result = fetch<BaiduTransferResponse>(
        *this, as_write(form_request(url, cookie_header(account), std::move(body))), "群组转存响应");
    if (!result) return std::unexpected(std::move(result.error()));
    auto& [record, text] = *result;
    if (record.errno_code != 0) {
        logging::error(kLogTarget,
                       "群组文件转存失败: url={}, from_uk={}, msg_id={}, gid={}, fs_ids={}, save_path={}, errno={}, "
                       "response={}",
                       url, from_uk, msg_id, gid, *ids, save_path, record.errno_code, text);
    }
    return std::move(record);
}

}  // namespace vextral::file_api
