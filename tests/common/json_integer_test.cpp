// The one integer reader over parsed JSON: parsed and built values alike,
// decided by the range of the wanted type alone.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json_integer.h"

namespace vextral::common {
namespace {

// The rows step over the upper limits one at a time. 2147483648 is one more than an int32 holds
// but fits the other two; 4294967296 is one more than a uint32 holds and fits only int64;
// 9223372036854775808 is one more than an int64 holds, so all three report OutOfRange. 1.0 is
// NotAnInteger although its value is whole, because the kind of the parsed value decides.
TEST(JsonInteger, ReadsWhatFitsAndSaysWhyTheRestDoesNot) {
    using Fault = IntegerFault;
    struct Case {
        std::string text;
        std::expected<std::int32_t, Fault> i32;
        std::expected<std::uint32_t, Fault> u32;
        std::expected<std::int64_t, Fault> i64;
    } cases[] = {
        {"0", 0, 0u, 0},
        {"-1", -1, std::unexpected(Fault::OutOfRange), -1},
        {"2147483648", std::unexpected(Fault::OutOfRange), 2147483648u, 2147483648},
        {"4294967296", std::unexpected(Fault::OutOfRange), std::unexpected(Fault::OutOfRange), 4294967296},
        {"9223372036854775808", std::unexpected(Fault::OutOfRange), std::unexpected(Fault::OutOfRange),
         std::unexpected(Fault::OutOfRange)},
        {"1.0", std::unexpected(Fault::NotAnInteger), std::unexpected(Fault::NotAnInteger),
         std::unexpected(Fault::NotAnInteger)},
        {R"("7")", std::unexpected(Fault::NotAnInteger), std::unexpected(Fault::NotAnInteger),
         std::unexpected(Fault::NotAnInteger)},
        {"null", std::unexpected(Fault::NotAnInteger), std::unexpected(Fault::NotAnInteger),
         std::unexpected(Fault::NotAnInteger)},
    };
    for (const auto& c : cases) {
        // The checks below print no input of their own, so the trace names the text of the failing
        // row.
        SCOPED_TRACE(c.text);
        const auto value = nlohmann::json::parse(c.text);
        EXPECT_EQ(json_integer<std::int32_t>(value), c.i32);
        EXPECT_EQ(json_integer<std::uint32_t>(value), c.u32);
        EXPECT_EQ(json_integer<std::int64_t>(value), c.i64);
        // A value built in the program holds a non-negative integer as signed.
        EXPECT_EQ(json_integer<std::int64_t>(nlohmann::ordered_json::parse(c.text)), c.i64);
    }
    // Signed storage does not rule out an unsigned target: 5 is read. -5 is reported as out of
    // range and does not wrap round to 4294967291.
    EXPECT_EQ(json_integer<std::uint32_t>(nlohmann::json(std::int64_t{5})), 5u);
    EXPECT_EQ(json_integer<std::uint32_t>(nlohmann::json(std::int64_t{-5})), std::unexpected(Fault::OutOfRange));
}

}  // namespace
}  // namespace vextral::common
