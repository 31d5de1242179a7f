#pragma once
// The cookies one drive account signs its requests with; writes also carry the
// account's bdstoken.

#include <string>

namespace vextral::drive_run {

struct DriveAccount {
    std::string bduss;
    std::string stoken;
    std::string bdstoken;
};

}  // namespace vextral::drive_run
