/*
 * Parses cron expressions of six or seven fields, seconds first, and finds the next local time
 * that matches one. parse() expands a shorthand, splits the text and turns each field into a
 * bitset of permitted values. next_after() converts an instant to local time, lets next_matching()
 * search the bitsets and maps the wall time found back to an instant. When that wall time is
 * skipped by a clock change or is not later than the given instant, the search resumes one second
 * further on.
 */
#include "baidu_sync/cron.h"

#include <array>
#include <cctype>
#include <ctime>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vextral::baidu_sync {
namespace {

// The word must be in lower case, because equals_ignoring_case() lowers only the text it is
// compared with.
struct Name {
    std::string_view word;
    int value;
};

// "may" is both the short and the full form, hence 23 entries and not 24.
constexpr std::array<Name, 23> kMonthNames{{
    {"jan", 1},      {"feb", 2},       {"mar", 3},     {"apr", 4},      {"may", 5},       {"jun", 6},
    {"jul", 7},      {"aug", 8},       {"sep", 9},     {"oct", 10},     {"nov", 11},      {"dec", 12},
    {"january", 1},  {"february", 2},  {"march", 3},   {"april", 4},    {"june", 6},      {"july", 7},
    {"august", 8},   {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12},
}};

// Plain numbers in the weekday field follow the same count: 1 is Sunday, 2 is Monday, and 0 is out
// of range.
constexpr std::array<Name, 16> kWeekdayNames{{
    {"sun", 1}, {"mon", 2}, {"tue", 3}, {"wed", 4}, {"thu", 5}, {"fri", 6}, {"sat", 7}, {"tues", 3},
    {"thurs", 5}, {"sunday", 1}, {"monday", 2}, {"tuesday", 3}, {"wednesday", 4}, {"thursday", 5},
    {"friday", 6}, {"saturday", 7},
}};

struct FieldSpec {
    std::string_view label;  // for messages
    int min;
    int max;
    std::span<const Name> names;  // empty: numbers only
    bool question_mark = false;   // "?" allowed
    int first_bit = 0;            // the value stored at bit 0
};

constexpr FieldSpec kSecond{"秒", 0, 59, {}};
constexpr FieldSpec kMinute{"分钟", 0, 59, {}};
constexpr FieldSpec kHour{"小时", 0, 23, {}};
constexpr FieldSpec kDay{"日", 1, 31, {}, true};
constexpr FieldSpec kMonth{"月", 1, 12, kMonthNames};
constexpr FieldSpec kWeekday{"星期", 1, 7, kWeekdayNames, true};
// The offset puts 1970 at bit 0, so 2024 is bit 54. next_matching() subtracts the same 1970, and
// the two must stay equal.
constexpr FieldSpec kYear{"年", 1970, CronSchedule::kLastYear, {}, false, 1970};

using Parsed = std::expected<std::pair<int, int>, std::string>;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
}

// A leading digit commits the text to being a number, so "1st" is refused and never looked up as a
// name. Names must match as whole words.
[[nodiscard]] std::expected<int, std::string> parse_value(std::string_view text, const FieldSpec& spec) {
    auto bad = [&] { return std::unexpected(fmt::format("{}字段无法识别: {}", spec.label, text)); };
    if (text.empty()) return bad();
    if (std::isdigit(static_cast<unsigned char>(text.front()))) {
        int value = 0;
        for (char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return bad();
            value = value * 10 + (c - '0');
            // Checked after every digit, so a long run of digits is refused well before the int
            // could overflow.
            if (value > 100000) return bad();
        }
        if (value < spec.min || value > spec.max) {
            return std::unexpected(fmt::format("{}字段的值 {} 超出范围 {}-{}", spec.label, value, spec.min, spec.max));
        }
        return value;
    }
    for (const auto& name : spec.names) {
        if (equals_ignoring_case(text, name.word)) return name.value;
    }
    return bad();
}

// The first and last value an item covers before its step.
[[nodiscard]] Parsed parse_base(std::string_view base, const FieldSpec& spec) {
    // "?" means the same as "*" where it is allowed: it sets every value of the field.
    if (base == "*" || (base == "?" && spec.question_mark)) return std::pair{spec.min, spec.max};
    if (base == "?") return std::unexpected(fmt::format("{}字段不能使用 ?", spec.label));
    auto dash = base.find('-');
    auto first = parse_value(base.substr(0, dash), spec);
    if (!first) return std::unexpected(first.error());
    if (dash == std::string_view::npos) return std::pair{*first, *first};
    auto last = parse_value(base.substr(dash + 1), spec);
    if (!last) return std::unexpected(last.error());
    // Ranges do not wrap round: "fri-mon" becomes 6-2 and is refused.
    if (*first > *last) return std::unexpected(fmt::format("{}字段的范围 {} 起点大于终点", spec.label, base));
    return std::pair{*first, *last};
}

// Reads a comma-separated list and unites the values of its items, so overlaps are harmless. N
// must exceed spec.max minus spec.first_bit, since bitset::set() throws on a position outside the
// set.
template <std::size_t N>
[[nodiscard]] std::expected<std::bitset<N>, std::string> parse_field(std::string_view text, const FieldSpec& spec) {
    std::bitset<N> values;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        auto item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto slash = item.find('/');
        // An empty item, as in "1,,2" or "/5", reaches parse_value() as empty text and fails the
        // whole field.
        auto range = parse_base(item.substr(0, slash), spec);
        if (!range) return std::unexpected(range.error());
        auto [first, last] = *range;
        int step = 1;
        if (slash != std::string_view::npos) {
            auto step_text = item.substr(slash + 1);
            // Five digits at most keep std::stoi from throwing. Malformed text becomes step 0,
            // which the range check below refuses.
            bool digits = !step_text.empty() && step_text.size() <= 5 &&
                          step_text.find_first_not_of("0123456789") == std::string_view::npos;
            step = digits ? std::stoi(std::string(step_text)) : 0;
            if (step < 1 || step > spec.max) {
                return std::unexpected(fmt::format("{}字段的步长 {} 超出范围 1-{}", spec.label, step_text, spec.max));
            }
            // "a/n" runs from a to the field's end.
            if (item.substr(0, slash).find('-') == std::string_view::npos) last = spec.max;
        }
        for (int value = first; value <= last; value += step) values.set(static_cast<std::size_t>(value - spec.first_bit));
        if (comma == std::string_view::npos) return values;
        start = comma + 1;
    }
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The pieces are views into the given text, which must outlive them. A run of separators counts as
// one.
std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_separator(text[pos])) ++pos;
        auto start = pos;
        while (pos < text.size() && !is_separator(text[pos])) ++pos;
        if (pos > start) fields.push_back(text.substr(start, pos - start));
    }
    return fields;
}

// An empty result means that the text is no shorthand, and parse() then keeps the original
// expression. The match is case-sensitive.
std::string_view expand_shorthand(std::string_view text) {
    while (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_separator(text.back())) text.remove_suffix(1);
    if (text == "@yearly") return "0 0 0 1 1 *";
    if (text == "@monthly") return "0 0 0 1 * *";
    if (text == "@weekly") return "0 0 0 * * 1";
    if (text == "@daily") return "0 0 0 * * *";
    if (text == "@hourly") return "0 0 * * * *";
    return {};
}

// -- wall times --

struct Civil {
    int year, month, day, hour, minute, second;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// 1 = Sunday … 7 = Saturday (days counted from 1970-01-01, a Thursday).
int weekday(int year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month formula below regular.
    int y = month <= 2 ? year - 1 : year;
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days = static_cast<long>(era) * 146097 + doe - 719468;
    // Day 0 gives 4 + 1 = 5, Thursday in kWeekdayNames. The second modulo keeps the remainder from
    // going negative for days before 1970.
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

Civil civil_of(std::int64_t instant) {
    auto t = static_cast<std::time_t>(instant);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

bool same(const Civil& a, const Civil& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// The earlier instant whose local time is `wall`; none when a clock change skips it.
std::optional<std::int64_t> instant_of(const Civil& wall) {
    std::optional<std::int64_t> earliest;
    // When clocks go back, a wall time such as 01:30 can occur twice, and each flag can yield one
    // of the two instants.
    for (int dst : {0, 1}) {
        // Built afresh in each round, because mktime() normalises the structure it is given.
        std::tm t{};
        t.tm_year = wall.year - 1900;
        t.tm_mon = wall.month - 1;
        t.tm_mday = wall.day;
        t.tm_hour = wall.hour;
        t.tm_min = wall.minute;
        t.tm_sec = wall.second;
        t.tm_isdst = dst;
        auto instant = static_cast<std::int64_t>(std::mktime(&t));
        // mktime() moves a time that does not exist to a neighbouring one; converting back exposes
        // the difference and drops that result.
        if (!same(civil_of(instant), wall)) continue;
        if (!earliest || instant < *earliest) earliest = instant;
    }
    return earliest;
}

// Steps the wall time only, with no regard to clock changes: 2023-12-31 23:59:59 becomes
// 2024-01-01 00:00:00.
Civil one_second_later(Civil c) {
    if (++c.second < 60) return c;
    c.second = 0;
    if (++c.minute < 60) return c;
    c.minute = 0;
    if (++c.hour < 24) return c;
    c.hour = 0;
    if (++c.day <= days_in_month(c.year, c.month)) return c;
    c.day = 1;
    if (++c.month <= 12) return c;
    c.month = 1;
    ++c.year;
    return c;
}

// The first wall time at or after `from` whose every field matches, trying
// each field's values in turn (never second by second across days).
std::optional<Civil> next_matching(const CronSchedule::Fields& f, const Civil& from) {
    for (int y = std::max(from.year, 1970); y <= CronSchedule::kLastYear; ++y) {
        if (!f.years.test(static_cast<std::size_t>(y - 1970))) continue;
        // A field starts from its value in `from` only while all larger fields still equal theirs;
        // after that it starts from its lowest. From 10:30:00 with hours 9 and 12 and minute 0,
        // the hour moves on to 12 and the minutes restart at 0, giving 12:00:00.
        bool first_year = y == from.year;
        for (int mo = first_year ? from.month : 1; mo <= 12; ++mo) {
            if (!f.months.test(mo)) continue;
            bool first_month = first_year && mo == from.month;
            for (int d = first_month ? from.day : 1; d <= days_in_month(y, mo); ++d) {
                // Day and weekday must both match, so "0 0 0 13 * fri" fires only on a Friday the
                // 13th.
                if (!f.days.test(d) || !f.weekdays.test(weekday(y, mo, d))) continue;
                bool first_day = first_month && d == from.day;
                for (int h = first_day ? from.hour : 0; h < 24; ++h) {
                    if (!f.hours.test(h)) continue;
                    bool first_hour = first_day && h == from.hour;
                    for (int mi = first_hour ? from.minute : 0; mi < 60; ++mi) {
                        if (!f.minutes.test(mi)) continue;
                        bool first_minute = first_hour && mi == from.minute;
                        for (int s = first_minute ? from.second : 0; s < 60; ++s) {
                            if (f.seconds.test(s)) return Civil{y, mo, d, h, mi, s};
                        }
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<CronSchedule, std::string> CronSchedule::parse(std::string_view expression) {
    if (auto expanded = expand_shorthand(expression); !expanded.empty()) expression = expanded;
    auto parts = split_fields(expression);
    if (parts.size() != 6 && parts.size() != 7) {
        return std::unexpected(fmt::format("需要 6 或 7 个字段，实际为 {} 个", parts.size()));
    }
    Fields fields;
    fields.years.set();  // the year may be left out
    std::optional<std::string> error;
    // Keeps the first error and skips the fields after it, so the message names the leftmost bad
    // field.
    auto read = [&]<std::size_t N>(std::bitset<N>& slot, std::string_view text, const FieldSpec& spec) {
        if (error) return;
        auto parsed = parse_field<N>(text, spec);
        if (parsed) {
            slot = *parsed;
        } else {
            error = parsed.error();
        }
    };
    read(fields.seconds, parts[0], kSecond);
    read(fields.minutes, parts[1], kMinute);
    read(fields.hours, parts[2], kHour);
    read(fields.days, parts[3], kDay);
    read(fields.months, parts[4], kMonth);
    read(fields.weekdays, parts[5], kWeekday);
    if (parts.size() == 7) read(fields.years, parts[6], kYear);
    if (error) return std::unexpected(*error);
    return CronSchedule(fields);
}

std::optional<std::int64_t> CronSchedule::next_after(std::int64_t now) const {
    // Starting one second on makes the result strictly later than `now`, so passing a fired time
    // back in does not return it again.
    auto from = civil_of(now + 1);
    while (auto wall = next_matching(fields_, from)) {
        auto instant = instant_of(*wall);
        // In an hour repeated by a clock change, instant_of() gives the first pass, which may
        // already lie behind `now`. Such times are passed over, so the hour is served once.
        if (instant && *instant > now) return instant;
        from = one_second_later(*wall);
    }
    return std::nullopt;
}

}  // namespace vextral::baidu_sync
