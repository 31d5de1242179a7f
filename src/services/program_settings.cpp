/*
 * Reads the environment once into a ProgramSettings: each variable passes through env_or, which
 * supplies the default, and the port text is then parsed separately. Nothing here fails; an
 * unusable port leaves the default standing.
 */
#include "services/program_settings.h"

#include <charconv>
#include <cstdlib>

#include "maker/default_signing_key.h"
#include "updater/default_public_key.h"

namespace vextral::services {
namespace {
// A variable set to the empty text counts as unset.
std::string env_or(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}
}  // namespace

ProgramSettings ProgramSettings::from_environment() {
    ProgramSettings settings;
    settings.drive_origin = env_or("VEXTRAL_DRIVE_ORIGIN", settings.drive_origin);
    while (!settings.drive_origin.empty() && settings.drive_origin.back() == '/') settings.drive_origin.pop_back();
    settings.service_url = env_or("VEXTRAL_SERVICE_URL", settings.service_url);
    settings.signing_key = env_or("VEXTRAL_SIGNING_KEY", std::string(maker::default_signing_key()));
    settings.updater_public_key = env_or("VEXTRAL_UPDATER_PUBLIC_KEY", std::string(updater::default_public_key()));
    auto port = env_or("VEXTRAL_PORT", "");
    unsigned value = 0;
    // The whole text must be a number from 1 to 65535: "8080x" stops early, "70000" is too large,
    // and both leave 17385.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!port.empty() && ec == std::errc() && end == port.data() + port.size() && value > 0 && value < 65536) {
        settings.port = static_cast<std::uint16_t>(value);
    }
    return settings;
}

}  // namespace vextral::services
