// The walk shared by the bulk-share and advertisement runs, and the rules for
// names and paths that a listing hands back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <pthread.h>

#include "batch/ads/keywords.h"
#include "batch/folder_walk.h"

using namespace vextral;
using ::testing::ElementsAreArray;
using vextral::batch::CallFailure;
using vextral::batch::StepResult;
using Lines = std::vector<std::string>;

namespace {

// The name is cut from the path so that the two agree, as is_listed_child demands.
file_api::FileItem folder(const std::string& path) {
    file_api::FileItem item;
    item.path = path;
    item.server_filename = path.substr(path.rfind('/') + 1);
    item.isdir = 1;
    return item;
}

// An entry counts only if its path is exactly the folder and the name joined by one slash, case
// included; a folder already ending in a slash gets no second one. Empty names, ".", ".." and
// names holding a slash are refused even when the joined path matches.
TEST(ListedChild, IsAUsableNameJoinedToTheFolderListed) {
    struct Case {
        std::string dir, name, path;
        bool child;
    } cases[] = {
        {"/x", "a", "/x/a", true},     {"/", "a", "/a", true},        {"/x/", "a", "/x/a", true},
        {"/x", "a", "/a", false},      {"/x", "a", "/", false},       {"/x", "a", "/x/y/a", false},
        {"/x", "", "/x/", false},      {"/x", ".", "/x/.", false},    {"/x", "..", "/x/..", false},
        {"/x", "a/b", "/x/a/b", false}, {"/x", "a", "/X/a", false},
    };
    for (const auto& c : cases) {
        file_api::FileItem entry;
        entry.server_filename = c.name;
        entry.path = c.path;
        EXPECT_EQ(batch::is_listed_child(c.dir, entry), c.child) << c.dir << " " << c.name << " " << c.path;
    }
}

// Runs `work` on a thread with a stack of `bytes`.
void on_small_stack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so the work travels through the void pointer instead.
    auto call = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The cast drops const only for the trip through the void pointer; the thread restores it
    // before calling. The reference stays valid because the join comes before this function
    // returns. A failed ASSERT leaves only this helper, and the caller's visit count then exposes
    // it.
    ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(FolderWalk, AChainDeeperThanAnyStackIsWalkedToItsEnd) {
    constexpr int kDepth = 2'000;  // a recursive walk would need far more than 128 KiB here
    StepResult<void> walked;
    std::string deepest;
    int visited = 0;
    on_small_stack(128 * 1024, [&] {
        runtime::CancellationToken token;
        walked = batch::walk_below(
            "/d", token,
            [&](const std::string& dir) -> StepResult<std::vector<file_api::FileItem>> {
                // Each folder holds one child until its path has more than 2,000 slashes. From
                // "/d" with one slash, the visited paths have 2 to 2,001 slashes, which makes
                // 2,000 visits and a deepest path with kDepth + 1 slashes.
                if (std::count(dir.begin(), dir.end(), '/') > kDepth) return std::vector<file_api::FileItem>{};
                return std::vector<file_api::FileItem>{folder(dir + "/d")};
            },
            [&](const file_api::FileItem& entry, std::uint32_t) {
                ++visited;
                deepest = entry.path;
                return true;
            },
            [](const file_api::FileItem&, const std::string&) {});
    });
    ASSERT_TRUE(walked);
    EXPECT_EQ(visited, kDepth);
    EXPECT_EQ(std::count(deepest.begin(), deepest.end(), '/'), kDepth + 1);
}

TEST(FolderWalk, EachFolderComesBeforeItsOwnAndStraysAreSetAside) {
    std::map<std::string, std::vector<file_api::FileItem>> tree = {
        {"/T", {folder("/T/A"), folder("/T/B"), folder("/elsewhere")}},
        {"/T/A", {folder("/T/A/A1")}},
    };
    runtime::CancellationToken token;
    Lines order, strays;
    // Indexing the map with an unknown folder creates an empty list, so /T/A/A1 and /T/B read as
    // empty folders instead of failing.
    auto walked = batch::walk_below(
        "/T", token, [&](const std::string& dir) -> StepResult<std::vector<file_api::FileItem>> { return tree[dir]; },
        [&](const file_api::FileItem& entry, std::uint32_t depth) {
            order.push_back(entry.path + "@" + std::to_string(depth));
            return true;
        },
        [&](const file_api::FileItem& entry, const std::string& dir) { strays.push_back(dir + ":" + entry.path); });
    ASSERT_TRUE(walked);
    // Depth starts at 0 for the direct children of the start folder. All of /T/A is finished
    // before /T/B is visited.
    EXPECT_THAT(order, ElementsAreArray(Lines{"/T/A@0", "/T/A/A1@1", "/T/B@0"}));
    // A stray is handed over with the folder whose listing named it, and it never reaches the
    // visitor.
    EXPECT_THAT(strays, ElementsAreArray(Lines{"/T:/elsewhere"}));
}

TEST(FolderWalk, TheFirstFailedListingOrAStopEndsIt) {
    runtime::CancellationToken token;
    int listed = 0;
    auto walked = batch::walk_below(
        "/T", token,
        [&](const std::string& dir) -> StepResult<std::vector<file_api::FileItem>> {
            ++listed;
            if (dir == "/T/A") return std::unexpected(CallFailure::because("列出目录 /T/A 失败"));
            return std::vector<file_api::FileItem>{folder(dir + "/A"), folder(dir + "/B")};
        },
        [](const file_api::FileItem&, std::uint32_t) { return true; }, [](const file_api::FileItem&, const std::string&) {});
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().message, "列出目录 /T/A 失败");
    // The two listings are /T and /T/A. The failure of the second ends the walk, so /T/B is never
    // asked for.
    EXPECT_EQ(listed, 2);
    // The token is cancelled before the second walk begins. Its listing cannot fail, so the error
    // checked below can come only from the stop.
    token.cancel();
    walked = batch::walk_below(
        "/T", token,
        [&](const std::string&) -> StepResult<std::vector<file_api::FileItem>> { return std::vector{folder("/T/A")}; },
        [](const file_api::FileItem&, std::uint32_t) { return true; }, [](const file_api::FileItem&, const std::string&) {});
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().kind, CallFailure::Kind::Cancelled);
}

TEST(Keywords, BlankOnesAreDroppedAndTheFirstContainedWins) {
    // Blank covers the ideographic space, the no-break space and the byte order mark as well as
    // ASCII white space. A keyword that is kept is not trimmed: " ad " keeps both its spaces.
    EXPECT_THAT(batch::usable_keywords({"", " ", "\t\n", "\u3000\u00a0", "\ufeff", " ad ", "广告"}),
                ElementsAreArray(Lines{" ad ", "广告"}));
    Lines keywords = {"AD", "广告", "告"};
    // Both "广告" and "告" occur in the name, and the order of the list decides, not the length or
    // the position. The answer points into the caller's list, so that list must outlive it. Case
    // matters, which is why "AD" does not match "ad.txt" below.
    EXPECT_EQ(batch::first_keyword_in("最新广告.jpg", keywords), &keywords[1]);
    EXPECT_EQ(batch::first_keyword_in("ad.txt", keywords), nullptr);
}

}  // namespace
