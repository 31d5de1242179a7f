#include "file_api/account.h"

#include <fmt/format.h>

namespace vextral::file_api {

std::string cookie_header(const Account& account, std::string_view sekey) {
    if (sekey.empty()) return fmt::format("BDUSS={}; STOKEN={}", account.bduss, account.stoken);
    return fmt::format("BDUSS={}; STOKEN={}; BDCLND={}", account.bduss, account.stoken, sekey);
}

}  // namespace vextral::file_api
