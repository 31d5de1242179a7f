// The next-run rule and its cron dialect, in two zones (one with DST).
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "baidu_sync/cron.h"
#include "baidu_sync/next_run.h"
#include "support/time_zone.h"

using namespace vextral::baidu_sync;

namespace {

// Unix seconds of a wall time whose zone is `offset_hours` ahead of UTC.
std::int64_t at(int y, int mo, int d, int h, int mi, int s, int offset_hours) {
    // Zeroed first so that fields not set here hold no garbage. tm counts years from 1900 and
    // months from 0, so 15 May 2024 is stored as 124, 4, 15.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // timegm reads the fields as UTC whatever the process zone is, so expected values don't depend
    // on the TimeZone object under test. Shanghai 10:00 less 8 hours gives 02:00 UTC.
    return static_cast<std::int64_t>(timegm(&t)) - offset_hours * 3600;
}

std::int64_t shanghai(int y, int mo, int d, int h, int mi, int s = 0) { return at(y, mo, d, h, mi, s, 8); }
// Berlin needs two helpers because the caller must say which side of a clock change is meant:
// 02:30 on 27 October 2024 is 00:30 UTC through cest() and 01:30 UTC through cet().
std::int64_t cet(int y, int mo, int d, int h, int mi, int s = 0) { return at(y, mo, d, h, mi, s, 1); }
std::int64_t cest(int y, int mo, int d, int h, int mi, int s = 0) { return at(y, mo, d, h, mi, s, 2); }

// A marker, not a time: the table test replaces it with the row's own now + 3600.
constexpr std::int64_t kFallback = -1;  // "now + 3600"

struct CronCase {
    const char* zone;
    std::int64_t now;
    const char* expression;
    std::int64_t expected;  // kFallback: now + 3600
    const char* why;
};

// Has to be defined before kCases, which copies it during start-up; initialisation within one
// source file follows definition order.
const std::int64_t kWednesdayMorning = shanghai(2024, 5, 15, 10, 0);  // a Wednesday

// Results lie strictly after now. Days of the week run from 1 (Sunday) to 7 (Saturday), and a
// restricted day of month and day of week must both match, so "13 * 6" waits for Friday 13
// September. Five fields get a seconds field in front: "0 0 12 * *" is read as "0 0 0 12 * *",
// midnight on the 12th. In the autumn overlap a wall time stands for its first occurrence: at
// 02:30 CET, 02:45 CEST is over, so the run moves to the next day although 02:45 CET is 15 minutes
// ahead.
const CronCase kCases[] = {
    {"Asia/Shanghai", kWednesdayMorning, "0 12 * * *", shanghai(2024, 5, 15, 12, 0), "five fields: today's noon ahead"},
    {"Asia/Shanghai", shanghai(2024, 5, 15, 13, 0), "0 12 * * *", shanghai(2024, 5, 16, 12, 0), "noon passed: tomorrow"},
    {"Asia/Shanghai", shanghai(2024, 5, 15, 12, 0), "0 12 * * *", shanghai(2024, 5, 16, 12, 0), "now itself is not next"},
    {"Asia/Shanghai", kWednesdayMorning, "0 9 * * 1", shanghai(2024, 5, 19, 9, 0), "1 is Sunday"},
    {"Asia/Shanghai", kWednesdayMorning, "0 9 * * 0", kFallback, "0 is no day of week"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 9 * * 8", kFallback, "8 is no day of week"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 18 * * 7", shanghai(2024, 5, 18, 18, 0), "7 is Saturday"},
    {"Asia/Shanghai", kWednesdayMorning, "0 30 18 * * mon-fri", shanghai(2024, 5, 15, 18, 30), "mon-fri is 2-6"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 8 * * MON", shanghai(2024, 5, 20, 8, 0), "names in any case"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 8 * * Tues,thurs", shanghai(2024, 5, 16, 8, 0), "tues and thurs"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 25 dec *", shanghai(2024, 12, 25, 0, 0), "month names"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 1 January *", shanghai(2025, 1, 1, 0, 0), "full month names"},
    {"Asia/Shanghai", kWednesdayMorning, "*/10 * * * * *", shanghai(2024, 5, 15, 10, 0, 10), "step from the minimum"},
    {"Asia/Shanghai", kWednesdayMorning, "*/60 * * * * *", kFallback, "a step beyond the field"},
    {"Asia/Shanghai", kWednesdayMorning, "*/0 * * * * *", kFallback, "a step of 0"},
    {"Asia/Shanghai", kWednesdayMorning, "0 15/20 * * * *", shanghai(2024, 5, 15, 10, 15), "a/n runs to the end"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 12-14/2 * * ?", shanghai(2024, 5, 15, 12, 0), "range with step, ?"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 14-12 * * *", kFallback, "a range that runs backwards"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 31 * *", shanghai(2024, 5, 31, 0, 0), "day 31 where it exists"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 30 2 *", kFallback, "30 February never comes"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 29 2 * 2025-2029", shanghai(2028, 2, 29, 0, 0), "a leap day, years"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 1 1 * 2020", kFallback, "a year that has passed"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 1 3 * 2030", shanghai(2030, 3, 1, 0, 0), "a year ahead"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 1 3 * 2101", kFallback, "years end at 2100"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 0 13 * 6", shanghai(2024, 9, 13, 0, 0), "both day fields decide"},
    {"Asia/Shanghai", kWednesdayMorning, "@weekly", shanghai(2024, 5, 19, 0, 0), "@weekly starts on Sunday"},
    {"Asia/Shanghai", kWednesdayMorning, "@daily", shanghai(2024, 5, 16, 0, 0), "@daily"},
    {"Asia/Shanghai", kWednesdayMorning, "@hourly", shanghai(2024, 5, 15, 11, 0), "@hourly"},
    {"Asia/Shanghai", kWednesdayMorning, "@monthly", shanghai(2024, 6, 1, 0, 0), "@monthly"},
    {"Asia/Shanghai", kWednesdayMorning, "@yearly", shanghai(2025, 1, 1, 0, 0), "@yearly"},
    {"Asia/Shanghai", kWednesdayMorning, "@DAILY", kFallback, "shorthands in lower case only"},
    {"Asia/Shanghai", kWednesdayMorning, "0 12\xE3\x80\x80* * *", kFallback, "ideographic space: five, then refused"},
    {"Asia/Shanghai", kWednesdayMorning, " 0\t0\r\n12 * * * ", shanghai(2024, 5, 15, 12, 0), "tab, CR, LF separate"},
    {"Asia/Shanghai", kWednesdayMorning, "0 12 * *", kFallback, "four fields"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 12 * *", shanghai(2024, 6, 12, 0, 0), "five fields: seconds first"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 12 * * * 2024 1", kFallback, "eight fields"},
    {"Asia/Shanghai", kWednesdayMorning, "", kFallback, "empty"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 ? * * *", kFallback, "? only in the day fields"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 12 * foo *", kFallback, "an unknown name"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 mon * * *", kFallback, "a name in a field without names"},
    {"Asia/Shanghai", kWednesdayMorning, "0 0 12,,13 * * *", kFallback, "an empty item"},
    // Europe/Berlin: 31 March 2024 02:00 CET jumps to 03:00 CEST; 27 October
    // 2024 03:00 CEST falls back to 02:00 CET.
    {"Europe/Berlin", cet(2024, 3, 31, 1, 0), "0 30 2 * * *", cest(2024, 4, 1, 2, 30), "02:30 skipped: next day"},
    {"Europe/Berlin", cet(2024, 3, 31, 1, 0), "0 30 3 * * *", cest(2024, 3, 31, 3, 30), "after the gap, same day"},
    {"Europe/Berlin", cest(2024, 10, 27, 2, 10), "0 45 2 * * *", cest(2024, 10, 27, 2, 45), "overlap: the earlier"},
    {"Europe/Berlin", cet(2024, 10, 27, 2, 30), "0 45 2 * * *", cet(2024, 10, 28, 2, 45), "earlier one passed"},
    {"Europe/Berlin", cet(2024, 10, 27, 2, 30), "0 0 3 * * *", cet(2024, 10, 27, 3, 0), "after the overlap"},
};

TEST(NextRun, CronTable) {
    for (const auto& c : kCases) {
        // Kept as a named object so the zone stays in force until the comparison below is done.
        vextral::testing::TimeZone zone(c.zone);
        // The fallback depends on the row's now, so it is worked out here rather than stored in
        // the table.
        auto expected = c.expected == kFallback ? c.now + 3600 : c.expected;
        EXPECT_EQ(compute_next_run_at("cron", std::nullopt, std::string(c.expression), c.now), expected)
            << c.why << ": \"" << c.expression << "\" in " << c.zone;
    }
}

TEST(NextRun, ImpossibleSchedulesAnswerQuickly) {
    vextral::testing::TimeZone zone("Europe/Berlin");
    // Each expression is well formed yet has no future match: 30 February, a past year, and day 31
    // in four months of 30 days.
    for (const char* expression : {"0 0 0 30 2 *", "0 0 0 1 1 * 2020", "0 0 0 31 4,6,9,11 *"}) {
        auto started = std::chrono::steady_clock::now();
        auto schedule = CronSchedule::parse(expression);
        ASSERT_TRUE(schedule) << expression;
        // Parsing succeeds and the search comes back empty. compute_next_run_at turns that same
        // outcome into now + 3600, as the table's 30 February row shows.
        EXPECT_FALSE(schedule->next_after(cet(2024, 1, 10, 12, 0)));
        // The limit covers parsing and searching together. Years run to 2100, over two billion
        // seconds from the start used here, so a search that steps second by second can't meet it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10)) << expression;
    }
}

TEST(NextRun, IntervalsAndOtherTypes) {
    const std::int64_t now = 1'700'000'000;
    // A missing interval counts as one hour, the same delay as the cron fallback.
    EXPECT_EQ(compute_next_run_at("interval", std::nullopt, std::nullopt, now), now + 3600);
    EXPECT_EQ(compute_next_run_at("interval", 600, std::nullopt, now), now + 600);
    // Zero and negative intervals are added as they stand, without a lower bound, so the next run
    // may be now or already past.
    EXPECT_EQ(compute_next_run_at("interval", 0, std::nullopt, now), now);
    EXPECT_EQ(compute_next_run_at("interval", -5, std::nullopt, now), now - 5);
    // The sum is capped at INT64_MAX. A plain addition would overflow a signed integer, which is
    // undefined behaviour.
    EXPECT_EQ(compute_next_run_at("interval", INT64_MAX, std::nullopt, now), INT64_MAX);
    EXPECT_EQ(compute_next_run_at("cron", std::nullopt, std::nullopt, now), now + 3600);
    // Type names are matched by exact case. An unknown type gives no next run at all, whereas a
    // faulty cron expression gives the one-hour fallback.
    EXPECT_EQ(compute_next_run_at("Interval", 600, std::nullopt, now), std::nullopt);
    EXPECT_EQ(compute_next_run_at("CRON", std::nullopt, std::string("@daily"), now), std::nullopt);
}

TEST(NextRun, NormalisingAddsSecondsToFiveFieldsOnly) {
    EXPECT_EQ(normalize_cron_expression("0 12 * * *"), "0 0 12 * * *");
    // "0 " is put before the untouched text, so the two leading spaces survive and make three, and
    // the newline stays at the end.
    EXPECT_EQ(normalize_cron_expression("  0 12 * * *\n"), "0   0 12 * * *\n");
    // The ideographic space separates fields for this count, giving five and therefore the prefix.
    // The parser doesn't split on it, again finds five fields and refuses them.
    EXPECT_EQ(normalize_cron_expression("0 12\xE3\x80\x80* * *"), "0 0 12\xE3\x80\x80* * *");
    EXPECT_EQ(normalize_cron_expression("0 0 12 * * *"), "0 0 12 * * *");
    EXPECT_EQ(normalize_cron_expression("@daily"), "@daily");
    EXPECT_EQ(normalize_cron_expression(""), "");
}

TEST(NextRun, RefusalsNameTheField) {
    // parse() is called directly here, without normalising, so its input must already carry the
    // seconds field.
    EXPECT_EQ(CronSchedule::parse("0 0 9 * * 0").error(), "星期字段的值 0 超出范围 1-7");
    EXPECT_EQ(CronSchedule::parse("*/60 * * * * *").error(), "秒字段的步长 60 超出范围 1-59");
    // The same text is accepted by compute_next_run_at, which adds the seconds first; parse() on
    // its own refuses five fields.
    EXPECT_EQ(CronSchedule::parse("0 0 12 * *").error(), "需要 6 或 7 个字段，实际为 5 个");
    EXPECT_EQ(CronSchedule::parse("0 0 12 * foo *").error(), "月字段无法识别: foo");
}

}  // namespace
