/*
 * Turns a drive answer's errno into the retry rule's next step: accept, retry after a delay, fail
 * or report an expired session. judge() applies the site's own exceptions first, then one of the
 * two classifiers, and only a remaining failure gets the drive's reason added.
 */
#include "drive_run/call_site.h"

#include <initializer_list>

#include "file_api/errno_message.h"

namespace vextral::drive_run {
namespace {

using namespace std::chrono_literals;

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

ErrnoAction classify_errno(std::int32_t errno_code) {
    switch (errno_code) {
        case 0: return ErrnoAction::success();
        case 4: return ErrnoAction::retry("请求超时", 5s);
        case 12: return ErrnoAction::retry("文件保存失败，稍后重试", 5s);
        case 31190: return ErrnoAction::retry("文件正在被使用", 5s);
        case -62: return ErrnoAction::retry("频率限制", 30s);
        case -29: return ErrnoAction::retry("任务处理中", 2s);
        case -6: return ErrnoAction::session_expired();
        // A code not listed above is final and is not retried.
        default: return ErrnoAction::fail(std::string(file_api::errno_message(errno_code)));
    }
}

ErrnoAction classify_transfer_errno(std::int32_t errno_code, std::string_view message) {
    if (errno_code != 12) return classify_errno(errno_code);
    // Tested before the busy phrases, so a message holding both a space or file-count phrase and
    // "稍后再试" fails instead of being retried.
    if (contains_any(message, {"剩余空间不足", "空间不足", "转存文件数超限"})) return ErrnoAction::fail(std::string(message));
    if (contains_any(message, {"转存太快", "稍后再试", "频繁"})) return ErrnoAction::retry(std::string(message), 30s);
    return classify_errno(12);
}

bool is_transfer_limit(std::int32_t errno_code, std::string_view show_msg) {
    return errno_code == 130 || (errno_code == 12 && show_msg.find("转存文件数超限") != std::string_view::npos);
}

ErrnoAction judge(const CallSite& site, const AnswerSigns& answer) {
    const auto code = answer.errno_code;
    if (code == 0) return ErrnoAction::success();
    if (site.missing_folder_is_answer && code == -9) return ErrnoAction::success();
    if (site.existing_folder_is_success && code == -12) return ErrnoAction::success();
    // Must come before the classifier, which would turn errno 12 with "转存文件数超限" into a failure.
    if (site.transfer_limit_is_answer && is_transfer_limit(code, answer.reason)) return ErrnoAction::success();
    // Sent again, the same entries would meet the same names.
    if (site.conflicts_are_answer && answer.names_conflicts) return ErrnoAction::success();
    // Errno 12 with "转存太快" waits 30 s under the transfer judgement but 5 s under the plain one.
    auto action = site.transfer_judgement ? classify_transfer_errno(code, answer.reason) : classify_errno(code);
    // Only a final failure is handed back as an answer; retries and an expired session still take
    // effect at such a site.
    if (site.refusal_is_answer && action.kind == ErrnoAction::Kind::Fail) return ErrnoAction::success();
    if (action.kind == ErrnoAction::Kind::Fail) {
        action.message = file_api::with_drive_reason(std::move(action.message), answer.reason);
    }
    return action;
}

}  // namespace vextral::drive_run
