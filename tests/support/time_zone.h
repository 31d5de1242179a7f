#pragma once
// Runs a test in a named time zone (TZ), restoring the previous one after, and
// turns local wall-clock texts into Unix seconds in that zone.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vextral::testing {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// "YYYY-MM-DD HH:MM:SS" in the current zone as Unix seconds.
inline std::int64_t local_unix(const std::string& text) {
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace vextral::testing
