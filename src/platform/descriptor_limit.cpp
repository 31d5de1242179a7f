#include "platform/descriptor_limit.h"

#include <sys/resource.h>

namespace vextral::platform {

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // A failure leaves the soft limit as it was; the bridge sizes itself by what it finds.
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace vextral::platform
