#include "drive_run/call_site.h"

namespace vextral::drive_run {

bool is_transfer_limit(std::int32_t errno_code, std::string_view show_msg) {
    return errno_code == 130 || (errno_code == 12 && show_msg.find("转存文件数超限") != std::string_view::npos);
}

pacing::ErrnoAction judge(const CallSite& site, std::int32_t errno_code, std::string_view show_msg) {
    using pacing::ErrnoAction;
    if (errno_code == 0) return ErrnoAction::success();
    if (site.missing_folder_is_answer && errno_code == -9) return ErrnoAction::success();
    if (site.existing_folder_is_success && errno_code == -12) return ErrnoAction::success();
    if (site.transfer_limit_is_answer && is_transfer_limit(errno_code, show_msg)) return ErrnoAction::success();
    auto action = site.transfer_judgement ? pacing::classify_transfer_errno(errno_code, show_msg)
                                          : pacing::classify_errno(errno_code);
    if (site.refusal_is_answer && action.kind == ErrnoAction::Kind::Fail) return ErrnoAction::success();
    return action;
}

}  // namespace vextral::drive_run
