// The target tree cache of a sync run against the fake drive over loopback:
// trees load ten at a time, a group ends only when all of its trees have
// answered, the index does not depend on which tree answered first, each
// folder is listed once, a tree that fails adds nothing, and a stop ends the
// wait at once.

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "baidu_sync/executor/target_tree.h"
#include "run_frame/task_history.h"
#include "fakes/fake_drive.h"
#include "pacing/pacing_key.h"
#include "pacing/rate_limiter.h"
#include "sync_fixture.h"

namespace vextral::testing {
namespace {

using baidu_sync::executor::CallFailure;
using baidu_sync::executor::TargetTree;

constexpr std::int64_t kUser = 11;
constexpr auto kDelay = std::chrono::milliseconds(200);

// A limiter that never waits, ten listings in flight at once.
pacing::ApiRateLimitConfig open_limits() {
    pacing::ApiRateLimitConfig config;
    config.default_entry = {.rate = 1000, .capacity = 1000, .concurrency = 10};
    return config;
}

class SyncTreeCache : public ::testing::Test, public SyncStoreFixture {
protected:
    SyncTreeCache() {
        history = run_frame::TaskHistoryDb::create(dir.path(), clock).value();
        drive.add_account({.bduss = "b11", .stoken = "s", .uk = kUser, .username = "me", .bdstoken = "tok11"});
        task.id = "task-1";
        task.target_path = "/T";
        task.sync_type = "share";
    }

    struct Loaded {
        std::expected<void, CallFailure> result;
        std::vector<std::string> failed;
        std::unique_ptr<baidu_sync::executor::SyncRun> run;
        std::unique_ptr<TargetTree> tree;
    };

    Loaded load(const std::vector<std::string>& dirs, runtime::CancellationToken token = {}) {
        Loaded out;
        out.run = std::make_unique<baidu_sync::executor::SyncRun>(
            task, "exec-1", baidu_sync::executor::sync_run_log({}, history, clock, task.id), token,
            baidu_sync::executor::SyncRunParts{limiter, client, std::chrono::milliseconds(100)});
        out.run->drive.set_account(pacing::pacing_account_id(static_cast<std::uint64_t>(kUser)), {"b11", "s", {}});
        out.tree = std::make_unique<TargetTree>(*out.run);
        out.result = out.tree->load_trees(dirs, [&](const std::string& dir, const CallFailure&) { out.failed.push_back(dir); });
        return out;
    }

    // The listing requests of `dir`, in the order received.
    std::vector<fakes::RecordedRequest> listings_of(const std::string& dir) const {
        std::vector<fakes::RecordedRequest> out;
        std::string param = "dir=";
        for (char c : dir) param += c == '/' ? std::string("%2F") : std::string(1, c);
        for (const auto& request : drive.requests_to("/api/list")) {
            if (request.query.find(param + "&") != std::string::npos) out.push_back(request);
        }
        return out;
    }

    fakes::FakeDrive drive;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    pacing::ApiRateLimiter limiter{open_limits(), clock};
    file_api::FileApiClient client{drive.origin()};
    baidu_sync::BaiduSyncTask task;
};

std::string tree_dir(int i) { return fmt::format("/T/s{:02}", i); }

TEST_F(SyncTreeCache, TwentyFiveTreesLoadInGroupsOfTenAndMergeInTheirOrder) {
    std::vector<std::string> dirs;
    for (int i = 0; i < 25; ++i) {
        dirs.push_back(tree_dir(i));
        drive.add_file(kUser, tree_dir(i) + "/own.bin", 1, fmt::format("m{}", i));
    }
    // One content in three trees: the index keeps every copy, in tree order.
    for (int i : {17, 3, 12}) drive.add_file(kUser, tree_dir(i) + "/sub/same.bin", 1, "dup");
    const std::vector<std::string> in_tree_order = {tree_dir(3) + "/sub/same.bin", tree_dir(12) + "/sub/same.bin",
                                                    tree_dir(17) + "/sub/same.bin"};

    // Each row holds back another tree of the first group.
    for (int slow : {3, 0, 9}) {
        SCOPED_TRACE(slow);
        drive.clear_requests();
        drive.script({.path = "/api/list",
                      .query_param = fmt::format("dir=%2FT%2Fs{:02}", slow),
                      .delay = kDelay,
                      .cookies_only = true});
        auto loaded = load(dirs);
        ASSERT_TRUE(loaded.result) << loaded.result.error().message;
        EXPECT_TRUE(loaded.failed.empty());

        auto held = listings_of(tree_dir(slow));
        ASSERT_EQ(held.size(), 2u) << "its page and the empty page that ends it";
        const auto answered = held.front().received_at + kDelay;
        for (int i = 10; i < 25; ++i) {
            auto later = listings_of(tree_dir(i));
            ASSERT_FALSE(later.empty()) << tree_dir(i);
            EXPECT_GE(later.front().received_at, answered) << tree_dir(i) << " started before the first group ended";
        }
        EXPECT_EQ(loaded.tree->copies_below("dup", "/T"), in_tree_order);
        EXPECT_EQ(loaded.tree->copies_below("m7", "/T"), std::vector<std::string>{tree_dir(7) + "/own.bin"});
        EXPECT_EQ(loaded.tree->distinct_md5(), 26u);
    }
}

TEST_F(SyncTreeCache, NestedJobFoldersAreListedOnceAndMissingOnesNotAtAll) {
    drive.add_file(kUser, "/T/a/top.bin", 1, "top");
    drive.add_file(kUser, "/T/a/b/deep.bin", 1, "deep");
    drive.add_file(kUser, "/T/a/b/c/deeper.bin", 1, "deeper");
    // Deepest first, as the jobs run; /T/a/x is not in /T/a's whole listing.
    auto loaded = load({"/T/a/b/c", "/T/a/x", "/T/a/b", "/T/a"});
    ASSERT_TRUE(loaded.result);
    // Each folder once: its page and the empty page that ends it.
    EXPECT_EQ(drive.requests_to("/api/list").size(), 6u);
    for (const auto* dir : {"/T/a", "/T/a/b", "/T/a/b/c"}) EXPECT_EQ(listings_of(dir).size(), 2u) << dir;
    EXPECT_EQ(loaded.tree->copies_below("deeper", "/T/a/b"), std::vector<std::string>{"/T/a/b/c/deeper.bin"});
    EXPECT_TRUE(loaded.tree->copies_below("top", "/T/a/b").empty());
    // What the load learned answers later questions without a request.
    auto missing = loaded.tree->folder("/T/a/x");
    ASSERT_TRUE(missing);
    EXPECT_FALSE((*missing)->exists);
    EXPECT_EQ(drive.requests_to("/api/list").size(), 6u);
}

TEST_F(SyncTreeCache, ATreeWhoseLaterListingFailsAddsNothingAndIsDistrusted) {
    drive.add_file(kUser, "/T/s00/first.bin", 1, "first");
    drive.add_file(kUser, "/T/s00/sub/second.bin", 1, "second");
    drive.add_file(kUser, "/T/s01/other.bin", 1, "other");
    drive.script({.path = "/api/list", .query_param = "dir=%2FT%2Fs00%2Fsub", .errno_value = 2});
    auto loaded = load({"/T/s00", "/T/s01"});
    ASSERT_TRUE(loaded.result);
    EXPECT_EQ(loaded.failed, std::vector<std::string>{"/T/s00"});
    EXPECT_TRUE(loaded.tree->copies_below("first", "/T").empty());
    EXPECT_FALSE(loaded.tree->trusted("/T/s00/sub"));
    EXPECT_TRUE(loaded.tree->trusted("/T/s01"));
    EXPECT_EQ(loaded.tree->copies_below("other", "/T"), std::vector<std::string>{"/T/s01/other.bin"});
}

TEST_F(SyncTreeCache, AStopEndsTheWaitForAGroupAtOnce) {
    for (int i = 0; i < 3; ++i) drive.add_folder(kUser, tree_dir(i));
    drive.script({.path = "/api/list", .query_param = "dir=%2FT%2Fs01", .stall = true});
    runtime::CancellationToken token;
    std::thread stopper([&] {
        while (listings_of(tree_dir(1)).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        token.cancel();
    });
    auto started = std::chrono::steady_clock::now();
    auto loaded = load({tree_dir(0), tree_dir(1), tree_dir(2)}, token);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    drive.release_stalled();
    ASSERT_FALSE(loaded.result);
    EXPECT_TRUE(loaded.result.error().cancelled());
}

}  // namespace
}  // namespace vextral::testing
