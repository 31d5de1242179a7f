/*
 * Checks what the conflict code answers without a drive or a stored task. One test asks a newly
 * made manager to resolve tasks it was never given; the other feeds parsed JSON to the reader and
 * checks either the number of conflicts read or the exact error text.
 */
#include <gtest/gtest.h>

#include "batch/conflict.h"

using namespace vextral::batch;

namespace {

TEST(ConflictManager, NothingIsEverWaiting) {
    ConflictManager manager;
    for (const char* id : {"", "0b7c", "running-task"}) {
        auto result = manager.resolve(id, {{"/a", "/b/a", "overwrite"}});
        ASSERT_FALSE(result);
        // The id is appended as given, so the message for an empty id simply ends after the colon
        // and space.
        EXPECT_EQ(result.error(), std::string("未找到等待解决的冲突任务: ") + id);
    }
    EXPECT_EQ(manager.resolve("x", {}).error(), "未找到等待解决的冲突任务: x");
}

// Objects and positional arrays are both accepted, at both levels, and the unknown key "x" is
// ignored. In the third row the outer array is the struct, its one element the conflict list, and
// that list holds one three-part conflict.
TEST(ConflictManager, ResolutionReader) {
    struct Case {
        std::string json;
        std::string error;
        std::size_t count = 0;
    } cases[] = {
        {R"({"conflicts":[]})", "", 0},
        {R"({"conflicts":[{"source_path":"/a","target_path":"/b","action":"rename"},["/c","/d","skip"]],"x":1})", "", 2},
        {R"([[["/c","/d","skip"]]])", "", 1},
        {R"({})", "missing field `conflicts`"},
        {R"({"conflicts":[["/c","/d"]]})", "invalid length 2, expected struct FileConflict with 3 elements"},
        {R"({"conflicts":[{"source_path":"/a","target_path":"/b"}]})", "missing field `action`"},
        {R"([])", "invalid length 0, expected struct ConflictResolution with 1 element"},
        {R"([[],[]])", "invalid length 2, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto resolution = read_conflict_resolution(nlohmann::json::parse(c.json));
        if (c.error.empty()) {
            ASSERT_TRUE(resolution) << c.json << ": " << resolution.error();
            EXPECT_EQ(resolution->conflicts.size(), c.count) << c.json;
        } else {
            ASSERT_FALSE(resolution) << c.json;
            EXPECT_EQ(resolution.error(), c.error) << c.json;
        }
    }
}

}  // namespace
