#include "drive_run/paged_listing.h"

namespace vextral::drive_run {

CallFailure cut_listing(std::string message) {
    auto failure = CallFailure::because(std::move(message));
    failure.listing_cut = true;
    return failure;
}

}  // namespace vextral::drive_run
