#pragma once
// Cron schedules with a seconds field, in this dialect:
//
//   second minute hour day-of-month month day-of-week [year]
//   0-59   0-59   0-23 1-31         1-12  1-7         1970-2100
//
// - day of week 1 = Sunday, 2 = Monday … 7 = Saturday; 0 is refused;
// - fields are separated by space, tab, CR or LF; 6 or 7 fields;
// - a field is a comma list of items: "*", "?" (day fields only), a value, a
//   range "a-b" (a ≤ b), or a step "a/n", "*/n", "a-b/n" with n from 1 to the
//   field's maximum;
// - month and day-of-week values may be English names, any case ("jan",
//   "january", "mon", "tues", "thurs", "saturday", "mon-fri" = 2-6);
// - "@yearly", "@monthly", "@weekly" (Sunday), "@daily", "@hourly", lower
//   case, as the whole expression.
// A time matches when every field holds its part, the day both day fields.
//
// Times are local wall times in the C library's zone. A wall time that a
// clock change skips is passed over; one that occurs twice means its earlier
// instant.

#include <bitset>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::baidu_sync {

class CronSchedule {
public:
    static constexpr int kLastYear = 2100;

    // The error is a Chinese text for the user that names the faulty field.
    [[nodiscard]] static std::expected<CronSchedule, std::string> parse(std::string_view expression);

    // The first instant strictly after `now` (Unix seconds) whose local wall
    // time matches, searched field by field up to the end of 2100; none when
    // there is no such time (30 February, a year that has passed).
    std::optional<std::int64_t> next_after(std::int64_t now) const;

    // More than one second of a minute matches: it would fire more often
    // than once a minute.
    bool fires_within_a_minute() const { return fields_.seconds.count() > 1; }

    // The value sets, indexed by value (years from 1970).
    struct Fields {
        std::bitset<60> seconds;
        std::bitset<60> minutes;
        std::bitset<24> hours;
        std::bitset<32> days;
        std::bitset<13> months;
        std::bitset<8> weekdays;
        std::bitset<kLastYear - 1970 + 1> years;
    };

private:
    explicit CronSchedule(Fields fields) : fields_(fields) {}
    Fields fields_;
};

}  // namespace vextral::baidu_sync
