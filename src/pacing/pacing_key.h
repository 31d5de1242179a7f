#pragma once
// The account part of every pacing key, formed one way by every subsystem so that
// all work on one drive account shares one pacing state. Keys are logged, so
// they never hold a credential.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::pacing {

// Finds the uk of the stored account whose BDUSS cookie is `bduss`.
using UkByBduss = std::function<std::optional<std::uint64_t>(std::string_view bduss)>;

// "baidu:" and the uk in decimal.
std::string pacing_account_id(std::uint64_t uk);

// For callers that hold only the cookies: the stored account's uk when one
// matches, else a short SHA-256 digest of the BDUSS in its place.
std::string pacing_account_id_from_cookie(std::string_view bduss, const UkByBduss& find_uk);

}  // namespace vextral::pacing
