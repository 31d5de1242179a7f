#pragma once
// Settings of the program, read once at start from the environment, each with
// its built-in default.

#include <cstdint>
#include <string>

namespace vextral::services {

struct ProgramSettings {
    std::string drive_origin = "https://pan.baidu.com";  // VEXTRAL_DRIVE_ORIGIN: scheme and host
    std::string service_url;                             // VEXTRAL_SERVICE_URL
    std::string signing_key;                             // VEXTRAL_SIGNING_KEY
    std::uint16_t port = 17385;                          // VEXTRAL_PORT
    std::string updater_public_key;                      // VEXTRAL_UPDATER_PUBLIC_KEY

    static ProgramSettings from_environment();
};

}  // namespace vextral::services
