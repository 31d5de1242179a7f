// What a test changes of the drive between two runs: a sharer who gives a
// share a new key, so every key handed out before stops opening it.
#include "fakes/fake_drive_state.h"

namespace vextral::fakes {

void FakeDrive::rotate_share_key(std::int64_t share_id) {
    std::lock_guard lock(state_->mutex);
    for (auto& share : state_->shares) {
        if (share.share_id != share_id) continue;
        share.sekey = "r" + share.sekey;  // a new key on every rotation
    }
}

}  // namespace vextral::fakes
