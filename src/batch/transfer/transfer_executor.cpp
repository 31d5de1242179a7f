#include "batch/transfer/transfer_executor.h"

#include <charconv>

#include "pacing/errno_action.h"

namespace vextral::batch {

BaiduTransferExecutor::BaiduTransferExecutor(Parts parts) : parts_(std::move(parts)) {}

TransferRun BaiduTransferExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                             const runtime::CancellationToken& token) const {
    auto polling = parts_.config->current().batch_operations.polling_interval;
    // A zero interval would turn the completion wait into a busy loop.
    auto interval = std::chrono::milliseconds(std::max<std::uint64_t>(polling, 100));
    return TransferRun{TaskReporter{window, task_id, parts_.history_db, parts_.clock, kLogTarget}, token,
                       parts_.client->bound_to(token), interval};
}

std::string BaiduTransferExecutor::pacing_id(const BaiduTransferTargetAccount& account) const {
    if (account.uk >= 1) return pacing::pacing_account_id(static_cast<std::uint64_t>(account.uk));
    return pacing::pacing_account_id_from_cookie(account.bduss, parts_.find_uk);
}

pacing::PacedCall BaiduTransferExecutor::paced(const TransferRun& run, pacing::RateLimitKey key, std::string label,
                                               bool to_task_log) const {
    pacing::RetryLogSink sink;
    if (to_task_log) {
        sink = [&run](std::string_view level, std::string_view message) { run.log(level, std::string(message)); };
    }
    return {*parts_.rate_limiter, std::move(key), std::move(label), 3, std::move(sink), run.token};
}

bool is_transfer_limit_error(const file_api::BaiduShareTransferResponse& answer) {
    return answer.errno_code == 130 ||
           (answer.errno_code == 12 && answer.show_msg.find("转存文件数超限") != std::string::npos);
}

std::int64_t transfer_file_limit(const file_api::BaiduShareTransferResponse& answer) {
    constexpr std::int64_t kDefaultLimit = 500;
    auto limit = answer.target_file_nums_limit ? *answer.target_file_nums_limit
                 : answer.non_vip_limit        ? *answer.non_vip_limit
                                               : kDefaultLimit;
    return limit < 1 ? kDefaultLimit : limit;
}

pacing::ErrnoAction judge_transfer(const file_api::BaiduShareTransferResponse& answer) {
    if (is_transfer_limit_error(answer)) return pacing::ErrnoAction::success();
    return pacing::classify_errno(answer.errno_code);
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
