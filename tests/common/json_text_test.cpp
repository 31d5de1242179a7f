/*
 * Fixes the exact text written for doubles, and for whole JSON values that contain them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json_text.h"

using vextral::common::compact_json_text;
using vextral::common::json_number_text;

TEST(JsonText, DoublesInTheirShortestForm) {
    // A whole double keeps ".0", which tells it apart from an integer. Very small and very large
    // values change to an exponent: 0.00001234 is written out but 0.000001 becomes 1e-6, and 1e15
    // is written out but 1e16 is not. NaN and infinity have no JSON form and become null.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5.0, "5.0"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {0.00001234, "0.00001234"},
        {0.000001, "1e-6"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {1.2345e16, "1.2345e16"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_number_text(c.value), c.text) << c.text;
}

TEST(JsonText, EverythingButDoublesAsNlohmannWritesIt) {
    // The ordered type keeps "z" before "a". The 1e-7 inside shows that the number format also
    // holds within a larger value, where nlohmann's own dump would write 1e-07.
    nlohmann::ordered_json value = {{"z", 1e-7},
                                    {"a", {1, -2, 18446744073709551615u, true, nullptr, 2.5}},
                                    {"名", "引号\" 反斜杠\\ 换行\n"},
                                    {"empty", nlohmann::ordered_json::object()},
                                    {"list", nlohmann::ordered_json::array()}};
    EXPECT_EQ(compact_json_text(value),
              R"({"z":1e-7,"a":[1,-2,18446744073709551615,true,null,2.5],"名":"引号\" 反斜杠\\ 换行\n","empty":{},"list":[]})");
    // Text that is not UTF-8 is replaced, never thrown on.
    EXPECT_EQ(compact_json_text(std::string("a\xff")), "\"a\xEF\xBF\xBD\"");
}
