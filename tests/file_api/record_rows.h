#pragma once
// Table rows for the record readers: an input and what must come of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_record.h"

namespace vextral::testing {

// An empty fragment means the input must read.
struct RecordRow {
    std::string input;
    std::string fragment;
};

template <typename R>
void check_rows(const std::vector<RecordRow>& rows, common::Shapes shapes = common::Shapes::Exact) {
    for (const auto& row : rows) {
        auto result = common::parse_json_as<R>(row.input, shapes);
        if (row.fragment.empty()) {
            EXPECT_TRUE(result.has_value()) << row.input << " -> " << (result ? "" : result.error());
        } else {
            ASSERT_FALSE(result.has_value()) << row.input;
            EXPECT_NE(result.error().find(row.fragment), std::string::npos) << row.input << " -> " << result.error();
        }
    }
}

}  // namespace vextral::testing
