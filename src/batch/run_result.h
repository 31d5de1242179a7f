#pragma once
// What the steps and runs of batch tasks answer: a step's value or how the
// drive conversation failed, and a run's end as the task frame takes it.

#include <expected>
#include <string>
#include <string_view>

#include "drive_run/call_failure.h"
#include "file_api/account.h"
#include "run_frame/run_failure.h"

namespace vextral::batch {

// A run's end: success, or how it ended (the task frame makes its text).
template <typename T>
using RunResult = run_frame::RunResult<T>;
using run_frame::RunFailure;
// A step of a run: its value, or how the drive conversation failed.
template <typename T>
using StepResult = drive_run::CallResult<T>;
using drive_run::CallFailure;

}  // namespace vextral::batch
