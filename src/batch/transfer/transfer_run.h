#pragma once
// What one share-link transfer task works with: where its lines go, its stop,
// and one drive conversation per account, opened when the account is first
// used. The transfer run and the smart link both run on it.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/run_result.h"
#include "run_frame/run.h"
#include "batch/transfer/share_link_records.h"
#include "drive_run/drive_conversation.h"
#include "runtime/cancellation_token.h"

namespace vextral::batch {

template <typename T>
using TransferResult = std::expected<T, std::string>;

struct TransferRun : run_frame::Run {
    using Open = std::function<std::unique_ptr<drive_run::DriveConversation>(const BaiduTransferTargetAccount&)>;

    Open open;
    std::map<std::string, std::unique_ptr<drive_run::DriveConversation>> conversations = {};  // by BDUSS

    drive_run::DriveConversation& drive(const BaiduTransferTargetAccount& account);
    // True once a request of the run for `account` met an expired session:
    // its cookies will not work again in this run.
    bool expired(const BaiduTransferTargetAccount& account) const;
    // Set by the transfer step that just failed when it failed only for lost
    // answers: the drive may have saved it all. Each step clears it as it
    // starts, so it speaks of the failure last returned.
    bool failed_unconfirmed = false;
    // What the transfer into the current account did, for its count: entries
    // the drive saved, and entries skipped because the save folder held one
    // of their names (a transfer skips a name conflict).
    struct Tally {
        std::size_t saved = 0;
        std::size_t conflicts_skipped = 0;
    } tally;
};

}  // namespace vextral::batch
