#include "batch/smart_link/smart_link_records.h"

#include "batch/record_reader.h"

namespace vextral::batch {

std::expected<SmartLinkConfig, std::string> read_smart_link_config(const nlohmann::json& value) {
    using Read = std::expected<SmartLinkConfig, std::string>;
    return read_record<SmartLinkConfig>(value, "SmartLinkConfig", 5, [](const RecordFields& fields) -> Read {
        SmartLinkConfig config;
        config.input_text = fields.text("input_text", 0);
        auto links = read_share_links(fields.require("links", 1));
        if (!links) return std::unexpected(std::move(links.error()));
        config.links = std::move(*links);
        auto accounts = read_target_accounts(fields.require("target_accounts", 2));
        if (!accounts) return std::unexpected(std::move(accounts.error()));
        config.target_accounts = std::move(*accounts);
        config.share_pwd = fields.text("share_pwd", 3);
        config.share_period = read_strict_i32(fields.require("share_period", 4));
        return config;
    });
}

LinkMapping failed_mapping(const BaiduShareLink& link, const std::string& save_path, std::string error) {
    return {link.surl, link.pwd, "", "", 0, save_path, "error", std::move(error)};
}

nlohmann::ordered_json link_mapping_json(const LinkMapping& m) {
    nlohmann::ordered_json json;
    json["original_surl"] = m.original_surl;
    json["original_pwd"] = m.original_pwd;
    json["new_link"] = m.new_link;
    json["new_pwd"] = m.new_pwd;
    json["new_shareid"] = m.new_shareid;
    json["save_path"] = m.save_path;
    json["status"] = m.status;
    json["error"] = m.error ? nlohmann::ordered_json(*m.error) : nlohmann::ordered_json(nullptr);
    return json;
}

nlohmann::ordered_json smart_link_result_json(const SmartLinkResult& result) {
    auto accounts = nlohmann::ordered_json::array();
    for (const auto& account : result.account_results) {
        auto mappings = nlohmann::ordered_json::array();
        for (const auto& mapping : account.link_mappings) mappings.push_back(link_mapping_json(mapping));
        nlohmann::ordered_json json;
        json["uk"] = account.uk;
        json["username"] = account.username;
        json["link_mappings"] = std::move(mappings);
        json["output_text"] = account.output_text;
        accounts.push_back(std::move(json));
    }
    nlohmann::ordered_json json;
    json["account_results"] = std::move(accounts);
    return json;
}

}  // namespace vextral::batch
