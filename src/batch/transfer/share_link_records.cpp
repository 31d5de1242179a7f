#include "batch/transfer/share_link_records.h"

#include <limits>

#include "common/command_args.h"
#include "common/json_integer.h"
#include "batch/record_reader.h"

namespace vextral::batch {
namespace {

template <typename Record>
[[nodiscard]] std::expected<std::vector<Record>, std::string> read_list(const nlohmann::json& value,
                                                          std::expected<Record, std::string> (*read)(const nlohmann::json&)) {
    if (!value.is_array()) return std::unexpected(common::invalid_type(value, "a sequence"));
    std::vector<Record> records;
    records.reserve(value.size());
    for (const auto& element : value) {
        auto record = read(element);
        if (!record) return std::unexpected(std::move(record.error()));
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace

// A JSON integer only: numeric strings, fractions and values outside i64 are refused.
namespace {

template <typename T>
T read_strict(const nlohmann::json& value, std::string_view type) {
    auto n = common::json_integer<T>(value);
    if (n) return *n;
    if (n.error() == common::IntegerFault::OutOfRange) throw RecordError(common::invalid_value(value, type));
    throw RecordError(common::invalid_type(value, type));
}

}  // namespace

std::int64_t read_strict_i64(const nlohmann::json& value) { return read_strict<std::int64_t>(value, "i64"); }

std::int32_t read_strict_i32(const nlohmann::json& value) { return read_strict<std::int32_t>(value, "i32"); }

std::expected<BaiduShareLink, std::string> read_share_link(const nlohmann::json& value) {
    return read_record<BaiduShareLink>(value, "BaiduShareLink", 3, [](const RecordFields& fields) {
        return BaiduShareLink{fields.text("surl", 0), fields.text("pwd", 1), fields.text("raw_url", 2)};
    });
}

std::expected<BaiduTransferTargetAccount, std::string> read_target_account(const nlohmann::json& value) {
    return read_record<BaiduTransferTargetAccount>(value, "BaiduTransferTargetAccount", 6, [](const RecordFields& fields) {
        BaiduTransferTargetAccount account;
        account.uk = read_strict_i64(fields.require("uk", 0));
        account.username = fields.text("username", 1);
        account.bduss = fields.cookie("bduss", 2);
        account.stoken = fields.cookie("stoken", 3);
        account.bdstoken = fields.text("bdstoken", 4);
        account.save_path = fields.text("save_path", 5);
        return account;
    });
}

std::expected<std::vector<BaiduShareLink>, std::string> read_share_links(const nlohmann::json& value) {
    return read_list(value, &read_share_link);
}

std::expected<std::vector<BaiduTransferTargetAccount>, std::string> read_target_accounts(const nlohmann::json& value) {
    return read_list(value, &read_target_account);
}

}  // namespace vextral::batch
