#pragma once
// The account a run signs its requests with.

#include "file_api/account.h"

namespace vextral::drive_run {

using DriveAccount = file_api::Account;

}  // namespace vextral::drive_run
