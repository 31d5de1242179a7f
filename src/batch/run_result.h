#pragma once
// What the steps and runs of batch tasks answer: a step's value or how the
// drive conversation failed, and a run's end as the task frame takes it.

#include <expected>
#include <string>
#include <string_view>

#include "drive_run/call_failure.h"
#include "drive_run/drive_account.h"

namespace vextral::batch {

// A run's end: success, or the text it ends with.
template <typename T>
using RunResult = std::expected<T, std::string>;
// A step of a run: its value, or how the drive conversation failed.
template <typename T>
using StepResult = drive_run::CallResult<T>;
using drive_run::CallFailure;
using drive_run::DriveAccount;

inline constexpr std::string_view kSessionExpiredText = drive_run::kSessionExpiredText;
inline constexpr std::string_view kTaskCancelledText = drive_run::kCancelledText;

}  // namespace vextral::batch
