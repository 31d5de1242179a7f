#pragma once
// Where the maker's web service is and how its requests are signed and timed.
// Set once at start from the program's settings.

#include <chrono>
#include <string>

namespace vextral::maker {

struct MakerServiceConfig {
    std::string server_url;
    std::string signing_key;
    // A silent service must not hold the loading screen for ever; both limits
    // end as a network failure.
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
};

}  // namespace vextral::maker
