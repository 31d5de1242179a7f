/*
 * Words failures of drive calls: a lost write is named by its call's label in front, a single item
 * by its path behind, and rewording changes only the message.
 */
#include "drive_run/call_failure.h"

#include <fmt/format.h>

namespace vextral::drive_run {

CallFailure CallFailure::unconfirmed_at(std::string_view label) {
    return {Kind::Unconfirmed, fmt::format("{}: {}", label, file_api::kUnconfirmedText)};
}

std::string unconfirmed_item_line(std::string_view path) { return fmt::format("{}: {}", file_api::kUnconfirmedText, path); }

CallFailure reworded(CallFailure failure, const std::string& text) {
    if (!failure.cancelled()) failure.message = text;
    return failure;
}

}  // namespace vextral::drive_run
