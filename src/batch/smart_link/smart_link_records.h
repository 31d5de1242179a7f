#pragma once
// A smart link's configuration and its results: per account, one mapping from
// each old link to its new share, and the pasted text rewritten with them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_frame/run_failure.h"

#include "batch/transfer/share_link_records.h"

namespace vextral::batch {

struct SmartLinkConfig {
    std::string input_text;
    std::vector<BaiduShareLink> links;
    std::vector<BaiduTransferTargetAccount> target_accounts;
    std::string share_pwd;  // "" asks for a fresh random password per share
    std::int32_t share_period = 0;  // days; 0 is permanent
};

struct LinkMapping {
    std::string original_surl;
    std::string original_pwd;
    std::string new_link;
    std::string new_pwd;
    std::int64_t new_shareid = 0;
    std::string save_path;
    // "success", "error", "skipped" (not shared again: the save folder held
    // every entry already) or "unconfirmed" (an answer was lost: the drive
    // may have done it)
    std::string status;
    std::optional<std::string> error;
};

struct SmartLinkAccountResult {
    std::int64_t uk = 0;
    std::string username;
    std::vector<LinkMapping> link_mappings;
    std::string output_text;
};

struct SmartLinkResult {
    std::vector<SmartLinkAccountResult> account_results;
    // Set when any link failed: the run ends so, and its mappings are kept
    // all the same (not part of the result's JSON).
    std::optional<run_frame::RunFailure> failure;
};

[[nodiscard]] std::expected<SmartLinkConfig, std::string> read_smart_link_config(const nlohmann::json& value);

// The mapping of a link that failed in one account.
LinkMapping failed_mapping(const BaiduShareLink& link, const std::string& save_path, std::string error);

nlohmann::ordered_json link_mapping_json(const LinkMapping& mapping);
nlohmann::ordered_json smart_link_result_json(const SmartLinkResult& result);

}  // namespace vextral::batch
