#pragma once
// The two records that carry share-link work from the interface: the links to
// save and the accounts that receive them. Read strictly, from an object or an
// array in field order; nothing is validated beyond the types.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_api/account.h"

namespace vextral::batch {

struct BaiduShareLink {
    std::string surl;  // as written after "/s/", leading "1" included
    std::string pwd;   // "" when the link has no extraction code
    std::string raw_url;
};

// An account that receives the links: the drive account (its uk always
// given), the name the log shows, and where the files go.
struct BaiduTransferTargetAccount : file_api::Account {
    std::string username;
    std::string save_path;
};

std::expected<BaiduShareLink, std::string> read_share_link(const nlohmann::json& value);
std::expected<BaiduTransferTargetAccount, std::string> read_target_account(const nlohmann::json& value);
std::expected<std::vector<BaiduShareLink>, std::string> read_share_links(const nlohmann::json& value);
std::expected<std::vector<BaiduTransferTargetAccount>, std::string> read_target_accounts(const nlohmann::json& value);

// Field readers the smart-link configuration shares.
std::int64_t read_strict_i64(const nlohmann::json& value);
std::int32_t read_strict_i32(const nlohmann::json& value);

}  // namespace vextral::batch
