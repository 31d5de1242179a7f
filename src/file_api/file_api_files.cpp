// Listing, folder creation, the bdstoken, the file manager and its tasks.
#include <nlohmann/json.hpp>

#include "file_api/body_excerpt.h"
#include "file_api/errno_message.h"
#include "file_api/file_api_client.h"
#include "file_api/percent_encode.h"
#include "common/json_record_writer.h"
#include "file_api/request_frame.h"
#include "net/redact_url.h"

namespace vextral::file_api {
namespace {

using net::HttpMethod;
using net::redact_url;

net::HttpRequest get_request(std::string url, std::string cookie) {
    return {HttpMethod::Get, std::move(url), {{"Cookie", std::move(cookie)}}, std::nullopt, std::nullopt};
}

net::HttpRequest form_request(std::string url, std::string cookie, std::string body) {
    return {HttpMethod::Post, std::move(url), {{"Cookie", std::move(cookie)}, {"Content-Type", std::string(kFormType)}},
            std::move(body), std::nullopt};
}

// Compact JSON of a list parameter; invalid UTF-8 in a name fails the call
// before anything is sent.
template <typename T>
[[nodiscard]] DriveResult<std::string> compact_json(const std::vector<T>& items) {
    // An ordered array keeps each item's fields in the order they were written. An empty list
    // gives "[]" and is still sent.
    auto array = nlohmann::ordered_json::array();
    for (const auto& item : items) array.push_back(common::to_json_value(item));
    try {
        return array.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(DriveError::operation(e.what()));
    }
}

// Keeps the request's URL and readable file list and the raw reply beside the parsed task, so that
// the callers can log a refusal with everything that led to it.
struct FileManagerCall {
    std::string url;
    std::string filelist;  // the JSON text before encoding
    std::string body;      // the reply body
    FileOperationTask task;
};

// The shared path of copy, move, rename and delete, which differ only in `opera` and the list they
// pass. An error comes back only when the request failed or the reply could not be parsed. A
// refusal by the drive is a normal result here, so each caller must look at `task.errno_code`
// itself.
[[nodiscard]] DriveResult<FileManagerCall> post_file_manager(const FileApiClient& client, std::string_view opera,
                                               std::string_view parse_words, const Account& account,
                                               std::string filelist) {
    FileManagerCall call;
    call.url = fmt::format("{}/api/filemanager?opera={}&async=2&onnest=fail&bdstoken={}", client.base(), opera,
                           percent_encode(account.bdstoken));
    // The plain JSON is stored before encoding because the log lines show this text, while the
    // form body carries the percent-encoded one.
    call.filelist = std::move(filelist);
    // The write mark makes `send` follow the write token, so a bound client can stop its reads and
    // still let this request bring its answer.
    auto response = client.send(as_write(form_request(call.url, cookie_header(account),
                                                      "filelist=" + percent_encode(call.filelist))));
    if (!response) return std::unexpected(std::move(response.error()));
    // The body moves into `call` before parsing, since both the parse error below and the callers'
    // logs quote it from there.
    call.body = std::move(response->body);
    auto task = common::parse_drive_answer<FileOperationTask>(call.body);
    if (!task) {
        return std::unexpected(DriveError::parse(
            fmt::format("解析{}响应失败: {} | body: {}", parse_words, task.error(), body_excerpt(call.body))));
    }
    call.task = std::move(*task);
    return call;
}

std::string ondup_text(const std::optional<std::string>& ondup) { return common::debug_text(ondup); }

}  // namespace

// Fetches one page of a folder. A drive errno is logged but still returned as a record, so success
// of the call does not mean the listing succeeded. `page_full` is worked out here: with num=100, a
// page of 100 sets it, a page of 40 sets it only when `has_more` is true, and a `num` of zero or
// less leaves it false.
DriveResult<FileListResponse> FileApiClient::list_files(const Account& account, const FolderPageQuery& query) const {
    const auto& dir = query.dir;
    auto p = query.page;
    auto n = query.num;
    auto url = fmt::format("{}/api/list?dir={}&order=time&desc=1&num={}&page={}", base_, percent_encode(dir), n, p);
    log_debug("获取文件列表: dir={}, page={}, num={}", dir, p, n);
    auto response = send(get_request(url, cookie_header(account)));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& body = response->body;
    auto record = common::parse_drive_answer<FileListResponse>(body);
    // The parse error quotes the folder and the whole body, because no record exists for the
    // caller to inspect.
    if (!record) {
        return std::unexpected(
            DriveError::parse(fmt::format("解析文件列表响应失败: {} | dir={} | body: {}", record.error(), dir, body)));
    }
    // Another page follows a full one, or one the drive says has more (it may cap pages below num).
    record->page_full = n > 0 && (record->list.size() >= static_cast<std::size_t>(n) || record->has_more.value_or(false));
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "获取文件列表失败: url={}, dir={}, errno={} ({}), body={}", redact_url(url), dir,
                       record->errno_code, errno_message(record->errno_code), body);
    } else {
        logging::info(kLogTarget, "获取文件列表成功: dir={}, {} 个文件", dir, record->list.size());
    }
    return std::move(*record);
}

// Creates one folder with a single form post. As with listing, a refusal such as -8 (the name
// exists) comes back as a record with that errno, and the caller decides whether it counts as a
// failure.
DriveResult<CreateFolderResponse> FileApiClient::create_folder(const Account& account, const std::string& path) const {
    auto url = fmt::format("{}/api/create?a=commit&bdstoken={}&clienttype=0&app_id=250528&web=1", base_,
                           percent_encode(account.bdstoken));
    log_debug("创建文件夹: path={}", path);
    // The path is percent-encoded, since a '&' or '=' in a folder name would otherwise start a new
    // form field. The request is marked as a write and so follows the write token.
    auto response = send(as_write(form_request(url, cookie_header(account),
                                               fmt::format("path={}&isdir=1&block_list=[]", percent_encode(path)))));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& body = response->body;
    auto record = common::parse_drive_answer<CreateFolderResponse>(body);
    if (!record) {
        return std::unexpected(DriveError::parse(fmt::format("解析创建文件夹响应失败: {} | url={} | path={} | body: {}",
                                                             record.error(), redact_url(url), path, body)));
    }
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "创建文件夹失败: url={}, path={}, errno={} ({}), body={}", redact_url(url), path,
                       record->errno_code, errno_message(record->errno_code), body);
    } else {
        logging::info(kLogTarget, "创建文件夹成功: {}", path);
    }
    return std::move(*record);
}

DriveResult<BdsTokenResponse> FileApiClient::get_bdstoken_answer(const Account& account) const {
    // The field list is JSON, whose quotes and brackets cannot stand raw in a query, so it is
    // encoded as a whole.
    auto url = fmt::format("{}/api/gettemplatevariable?fields={}", base_,
                           percent_encode(R"(["bdstoken","token","uk","isdocuser","servertime"])"));
    auto response = send(get_request(url, cookie_header(account)));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& body = response->body;
    auto record = common::parse_drive_answer<BdsTokenResponse>(body);
    if (!record) {
        return std::unexpected(DriveError::parse(fmt::format("解析 bdstoken 响应失败: {} | body: {}", record.error(), body)));
    }
    // An errno of 0 without a `result` is logged as a failure too, because there is no token to
    // take from it. The record is returned either way, so callers must test both conditions before
    // reading `result`.
    if (record->errno_code != 0 || !record->result) {
        logging::error(kLogTarget, "获取 bdstoken 失败: url={}, errno={} ({}), body={}", url, record->errno_code,
                       errno_message(record->errno_code), body);
    } else {
        logging::info(kLogTarget, "获取 bdstoken 成功");
    }
    return std::move(*record);
}

// Reduces the full answer to the token alone. Each drive refusal becomes the same operation error
// and its errno is lost, so code that has to recognise -6 must call `get_bdstoken_answer` instead.
DriveResult<std::string> FileApiClient::get_bdstoken(const Account& account) const {
    auto answer = get_bdstoken_answer(account);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // This test also guards the dereference of `result` on the next line.
    if (answer->errno_code != 0 || !answer->result) return std::unexpected(DriveError::operation("获取 bdstoken 失败"));
    return std::move(answer->result->bdstoken);
}

// Common body of copy and move, with three kinds of outcome. An accepted task is returned as it
// is. A refusal in which some item ran out of space becomes a drive-full error naming those paths.
// Other refusals are logged and returned as a task whose errno the caller must check.
DriveResult<FileOperationTask> FileApiClient::submit_move_or_copy(bool copy, const Account& account,
                                                                  std::vector<MoveFileItem> items,
                                                                  std::optional<std::string> ondup) const {
    // A given `ondup` replaces whatever each item carried; without one the items keep their own.
    // This has to happen before the list is turned into JSON, or the request would go out with the
    // old values.
    if (ondup) {
        for (auto& item : items) item.ondup = ondup;
    }
    log_debug("{}: {}, ondup={}", copy ? "复制文件" : "移动文件", common::debug_text(items), ondup_text(ondup));
    auto filelist = compact_json(items);
    // A name that cannot be written as JSON ends the call here, with nothing submitted.
    if (!filelist) return std::unexpected(std::move(filelist.error()));
    auto call = post_file_manager(*this, copy ? "copy" : "move", copy ? "复制" : "移动", account, std::move(*filelist));
    if (!call) return std::unexpected(std::move(call.error()));
    // A reference into `call`, which stays alive to the end, so the log below can still use its
    // URL, list and body.
    auto& task = call->task;
    if (task.errno_code == 0) {
        logging::info(kLogTarget, "{}任务提交成功: taskid={}", copy ? "复制" : "移动", task.taskid);
        return std::move(task);
    }
    // Only the items' own codes are examined. With item codes 0 and -10, just the second path is
    // named in the error. A task errno of -10 with no such item is not turned into the drive-full
    // error and comes back as an ordinary refused task.
    auto full = collect_no_space_paths(task.info);
    if (!full.empty()) {
        return std::unexpected(
            DriveError::drive_full(fmt::format("网盘空间不足，无法{}: {}", copy ? "复制" : "移动", common::debug_text(full))));
    }
    logging::error(kLogTarget, "{}任务提交失败: url={}, filelist={}, ondup={}, errno={} ({}), body={}",
                   copy ? "复制" : "移动", redact_url(call->url), call->filelist, ondup_text(ondup), task.errno_code,
                   errno_message(task.errno_code), body_excerpt(call->body));
    return std::move(task);
}

DriveResult<FileOperationTask> FileApiClient::copy_files(const Account& account, std::vector<MoveFileItem> items,
                                                         std::optional<std::string> ondup) const {
    return submit_move_or_copy(true, account, std::move(items), std::move(ondup));
}

DriveResult<FileOperationTask> FileApiClient::move_files(const Account& account, std::vector<MoveFileItem> items,
                                                         std::optional<std::string> ondup) const {
    return submit_move_or_copy(false, account, std::move(items), std::move(ondup));
}

// Unlike copy and move, a refusal is never turned into a drive-full error; the task is returned
// whatever its errno, after being logged.
DriveResult<FileOperationTask> FileApiClient::rename_files(const Account& account,
                                                           std::vector<RenameFileItem> items) const {
    log_debug("批量重命名文件: {}", common::debug_text(items));
    // Serialised before anything is posted, so a bad new name fails the whole batch and no item of
    // it is renamed.
    auto filelist = compact_json(items);
    if (!filelist) return std::unexpected(std::move(filelist.error()));
    auto call = post_file_manager(*this, "rename", "重命名", account, std::move(*filelist));
    if (!call) return std::unexpected(std::move(call.error()));
    auto& task = call->task;
    if (task.errno_code == 0) {
        logging::info(kLogTarget, "批量重命名任务提交成功: taskid={}", task.taskid);
    } else {
        logging::error(kLogTarget, "批量重命名任务提交失败: url={}, filelist={}, errno={} ({}), body={}",
                       redact_url(call->url), call->filelist, task.errno_code, errno_message(task.errno_code),
                       body_excerpt(call->body));
    }
    return std::move(task);
}

DriveResult<FileOperationTask> FileApiClient::rename_file(const Account& account, const std::string& path,
                                                          const std::string& newname) const {
    // A batch of one, so a single rename has the same reply, logging and errors as `rename_files`.
    return rename_files(account, {RenameFileItem{path, newname}});
}

// Here the file list is a JSON array of plain path strings, where the other operations send an
// array of objects. An accepted answer means only that the task was submitted; its progress comes
// from `query_task_status` with the returned taskid.
DriveResult<FileOperationTask> FileApiClient::delete_files(const Account& account,
                                                           const std::vector<std::string>& paths) const {
    log_debug("删除文件: {}", common::debug_text(paths));
    auto filelist = compact_json(paths);
    if (!filelist) return std::unexpected(std::move(filelist.error()));
    auto call = post_file_manager(*this, "delete", "删除", account, std::move(*filelist));
    if (!call) return std::unexpected(std::move(call.error()));
    auto& task = call->task;
    if (task.errno_code == 0) {
        logging::info(kLogTarget, "删除任务提交成功: taskid={}", task.taskid);
    } else {
        logging::error(kLogTarget, "删除任务提交失败: url={}, filelist={}, errno={} ({}), body={}", redact_url(call->url),
                       call->filelist, task.errno_code, errno_message(task.errno_code), body_excerpt(call->body));
    }
    return std::move(task);
}

// Asks once for a task's state and leaves repeating to the caller. It is a read, so a client bound
// to two tokens stops it with the read token even when the task came from a write. A parsed record
// is returned without a look at its state.
DriveResult<TaskStatusResponse> FileApiClient::query_task_status(const Account& account, std::int64_t taskid) const {
    auto url = fmt::format("{}/share/taskquery?taskid={}", base_, taskid);
    auto response = send(get_request(url, cookie_header(account)));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& body = response->body;
    auto record = common::parse_drive_answer<TaskStatusResponse>(body);
    if (!record) {
        // An expired session answers a bare errno -6; callers must see it as such.
        auto loose = nlohmann::json::parse(body, nullptr, false);
        // The parse above does not throw: a body that is no JSON gives a value that is not an
        // object and falls through to the parse error. `{"errno":-6}` is reported as an expired
        // session, while the same errno beside a "status" is not. `contains` has to come before
        // the lookup, because `[]` on a mutable object would insert a missing key.
        if (loose.is_object() && !loose.contains("status") && loose.contains("errno") &&
            drive_integer(loose["errno"]) == -6) {
            return std::unexpected(DriveError::session_expired());
        }
        return std::unexpected(
            DriveError::parse(fmt::format("解析任务状态响应失败: {} | body: {}", record.error(), body)));
    }
    log_debug("任务状态: taskid={}, status={}", taskid, record->status);
    return std::move(*record);
}

}  // namespace vextral::file_api
