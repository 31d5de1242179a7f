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

// A transfer step's value, or how it failed: a step that failed only for lost
// answers says so by its kind (the drive may have saved it all).
template <typename T>
using TransferResult = run_frame::RunResult<T>;

struct TransferRun : run_frame::Run {
    using Open = std::function<std::unique_ptr<drive_run::DriveConversation>(const BaiduTransferTargetAccount&)>;

    Open open;
    std::map<std::string, std::unique_ptr<drive_run::DriveConversation>> conversations = {};  // by BDUSS

    drive_run::DriveConversation& drive(const BaiduTransferTargetAccount& account);
    // True once a request of the run for `account` met an expired session:
    // its cookies will not work again in this run.
    bool expired(const BaiduTransferTargetAccount& account) const;
    // What the transfer into the current account did, for its count: entries
    // the drive saved, and entries skipped because the save folder held one
    // of their names (a transfer skips a name conflict).
    struct Tally {
        std::size_t saved = 0;
        std::size_t conflicts_skipped = 0;
    } tally;
};

}  // namespace vextral::batch
