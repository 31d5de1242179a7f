#pragma once
// A copy, move or rename run: an account run that also counts the sources and
// folders it could not list.

#include <cstdint>

#include "batch/account_run.h"

namespace vextral::batch {

struct BatchRun : AccountRun {
    // Sources that were not found or could not be looked up, and folders of a
    // scan that could not be listed: each counts as one failed item per target.
    std::uint32_t failed_listings = 0;
};

}  // namespace vextral::batch
