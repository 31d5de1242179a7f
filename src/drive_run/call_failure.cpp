#include "drive_run/call_failure.h"

namespace vextral::drive_run {

CallFailure reworded(CallFailure failure, const std::string& text) {
    if (!failure.cancelled()) failure.message = text;
    return failure;
}

}  // namespace vextral::drive_run
