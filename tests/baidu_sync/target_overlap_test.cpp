// Which pairs of sync targets share folders.
#include <gtest/gtest.h>

#include "baidu_sync/target_overlap.h"

using vextral::baidu_sync::targets_overlap;

namespace {

struct Pair {
    const char* a;
    const char* b;
    bool overlap;
};

// Targets overlap when they are equal or one contains the other, judged by whole segments: /a/b
// and /a/b/c share folders, while /a/b and /a/bc only share leading letters. An empty path acts as
// the root. Letter case, extra slashes and spaces around a segment make no difference.
TEST(TargetsOverlap, ComparesWholeSegments) {
    const Pair pairs[] = {
        {"/a/b", "/a/b", true},
        {"/a/b/", "/a/b", true},
        {"/a//b", "/a/b/", true},
        {"/a", "/a/b", true},
        {"/a/b/c", "/a", true},
        {"/", "/x/y", true},
        {"", "/x", true},
        {"/A/B", "/a/b/c", true},
        {"/我的资源/追剧", "/我的资源/追剧/剧集", true},
        // Stored before spaces around segments were refused: the drive names those folders without them.
        {"/我的资源 /追剧", "/我的资源/追剧", true},
        {"/a/ b", "/a/b/c", true},
        {"/a/b c", "/a/b", false},
        {"/a/b", "/a/bc", false},
        {"/a/bc", "/a/b", false},
        {"/ab", "/a", false},
        {"/a/b", "/a/c", false},
        {"/我的资源/追剧", "/我的资源/追剧2", false},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(targets_overlap(pair.a, pair.b), pair.overlap) << pair.a << " | " << pair.b;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(targets_overlap(pair.b, pair.a), pair.overlap) << pair.b << " | " << pair.a;
    }
}

}  // namespace
