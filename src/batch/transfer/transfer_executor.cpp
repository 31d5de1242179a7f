#include "batch/transfer/transfer_executor.h"

#include <charconv>

#include "batch/account_run.h"

namespace vextral::batch {

BaiduTransferExecutor::BaiduTransferExecutor(Parts parts) : parts_(std::move(parts)) {}

drive_run::DriveConversation& TransferRun::drive(const BaiduTransferTargetAccount& account) {
    auto& slot = conversations[account.bduss];
    if (!slot) slot = open(account);
    return *slot;
}

bool TransferRun::expired(const BaiduTransferTargetAccount& account) const {
    auto it = conversations.find(account.bduss);
    return it != conversations.end() && it->second && it->second->met_session_expiry();
}

TransferRun BaiduTransferExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                             const runtime::CancellationToken& token) const {
    auto polling = std::chrono::milliseconds(parts_.config->current().batch_operations.polling_interval);
    TaskReporter reporter{window, task_id, parts_.history_db, parts_.clock, kLogTarget};
    auto open = [this, reporter, token, polling](const BaiduTransferTargetAccount& account) {
        return std::make_unique<drive_run::DriveConversation>(
            open_task_conversation(*parts_.rate_limiter, *parts_.client, *parts_.clock, reporter, token, pacing_id(account),
                                   account, polling));
    };
    return TransferRun{reporter, token, std::move(open)};
}

std::string BaiduTransferExecutor::pacing_id(const BaiduTransferTargetAccount& account) const {
    if (account.uk.value_or(0) >= 1) return pacing::pacing_account_id(static_cast<std::uint64_t>(*account.uk));
    return pacing::pacing_account_id_from_cookie(account.bduss, parts_.find_uk);
}

bool is_transfer_limit_error(const file_api::BaiduShareTransferResponse& answer) {
    return drive_run::is_transfer_limit(answer.errno_code, answer.show_msg);
}

std::int64_t transfer_file_limit(const file_api::BaiduShareTransferResponse& answer) {
    constexpr std::int64_t kDefaultLimit = 500;
    auto limit = answer.target_file_nums_limit ? *answer.target_file_nums_limit
                 : answer.non_vip_limit        ? *answer.non_vip_limit
                                               : kDefaultLimit;
    return limit < 1 ? kDefaultLimit : limit;
}

std::vector<std::string> entry_names(const std::vector<file_api::BaiduShareFileItem>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) names.push_back(item.server_filename);
    return names;
}

std::optional<std::int64_t> read_fs_id(std::string_view text) {
    bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace vextral::batch
