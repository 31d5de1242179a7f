#pragma once
// URLs go to the log without the values of their `bdstoken` and `sekey` keys:
// both are credentials of the account or the share.

#include <string>
#include <string_view>

namespace vextral::net {

std::string redact_url(std::string_view url);

}  // namespace vextral::net
