/*
 * Hands out a run's drive conversations from a map keyed by BDUSS alone, so accounts with the same
 * BDUSS share one.
 */
#include "batch/transfer/transfer_run.h"

namespace vextral::batch {

drive_run::DriveConversation& TransferRun::drive(const BaiduTransferTargetAccount& account) {
    auto& slot = conversations[account.bduss];
    if (!slot) slot = open(account);
    return *slot;
}

bool TransferRun::expired(const BaiduTransferTargetAccount& account) const {
    // Uses find, not operator[], so asking about an unused account adds no empty entry and answers
    // false.
    auto it = conversations.find(account.bduss);
    return it != conversations.end() && it->second && it->second->met_session_expiry();
}

}  // namespace vextral::batch
