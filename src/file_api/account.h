#pragma once
// One drive account as its requests carry it: the cookie pair that opens it,
// the bdstoken its writes must also carry, and its user id where known. Every
// drive request names its account explicitly (the clients keep no cookie
// engine), so this value travels with every call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::file_api {

struct Account {
    std::string bduss;
    std::string stoken;
    std::string bdstoken;             // empty where only reads are made
    std::optional<std::int64_t> uk;   // the account's own user id, once read
};

// The Cookie header of a request of `account`; a share's key rides along as
// BDCLND when the request reads or takes from a share protected by a code.
std::string cookie_header(const Account& account, std::string_view sekey = {});

}  // namespace vextral::file_api
