#include "drive_run/call_failure.h"

#include <fmt/format.h>

namespace vextral::drive_run {

CallFailure CallFailure::unconfirmed_at(std::string_view label) {
    return {Kind::Unconfirmed, fmt::format("{}: 提交后未收到应答，无法确认是否已完成，未重新提交", label)};
}

CallFailure reworded(CallFailure failure, const std::string& text) {
    if (!failure.cancelled()) failure.message = text;
    return failure;
}

}  // namespace vextral::drive_run
