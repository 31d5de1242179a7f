// Sync runs of all three source kinds over a source tree the fake drive makes
// up as it is asked, with the friend and group listings capped below the page
// size the run asks for: every file arrives once, a second run finds nothing
// new, and the fake stores nothing of the source until it is saved.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "baidu_sync/executor/baidu_sync_executor.h"
#include "run_frame/task_history.h"
#include "fakes/fake_drive.h"
#include "pacing/rate_limiter.h"
#include "sync_fixture.h"

namespace vextral::testing {
namespace {

constexpr std::int64_t kUser = 11;
constexpr std::int64_t kSharer = 99;
const std::string kSource = "/分享/生成";

using fakes::FakeDrive;

class SyncGeneratedTree : public ::testing::Test, public SyncStoreFixture {
protected:
    SyncGeneratedTree() {
        clock->set_auto_advance(true);
        history = run_frame::TaskHistoryDb::create(dir.path(), clock).value();
        drive.add_account({.bduss = "b11", .stoken = "s", .uk = kUser, .username = "me", .bdstoken = "tok11"});
        drive.add_account({.bduss = "b99", .stoken = "s99", .uk = kSharer, .username = "sharer", .bdstoken = "tok99"});
        add_account(kUser);
        // Nine folders of the last level, four files each.
        drive.add_generated_tree({.uk = kSharer, .root = kSource, .depth = 2, .fanout = 3, .files = 4});
    }

    std::expected<baidu_sync::SyncRunOutcome, std::string> run(const std::string& id) {
        auto factory = baidu_sync::executor::make_executor_factory(
            {std::make_shared<file_api::FileApiClient>(drive.origin()), clock, std::chrono::milliseconds(100)});
        return in_words(factory({store, history, limiter}).value()->execute_sync_task(task(id), platform::Window{}, {}));
    }

    FakeDrive drive;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    std::shared_ptr<pacing::ApiRateLimiter> limiter =
        std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
};

TEST_F(SyncGeneratedTree, EveryKindSavesTheWholeTreeOnceThroughCappedPages) {
    const auto root_id = std::to_string(drive.entry(kSharer, kSource)->fs_id);
    drive.add_share({.surl = "1gen", .pwd = "", .owner_uk = kSharer, .paths = {kSource}, .title = "生成"});
    drive.add_friend(kUser, kSharer);
    drive.add_friend_message({.msg_id = "m1", .from_uk = kSharer, .to_uk = kUser, .paths = {kSource}});
    drive.add_group(kUser, {.gid = "g1", .gnum = "1", .name = "群", .members = {kSharer}});
    drive.add_group_message({.msg_id = "gm1", .from_uk = kSharer, .gid = "g1", .paths = {kSource}});
    // Two entries a page of a friend's or group's folder, whatever the run asks for.
    drive.set_page_cap("/mbox/msg/shareinfo", 2);
    struct Case {
        std::string type, config;
    } cases[] = {
        {"share", R"({"share_url":"x","share_surl":"1gen","share_pwd":""})"},
        {"friend", fmt::format(R"({{"friend_uk":{0},"friend_name":"f","selected_directories":[{{"msg_id":"m1",)"
                               R"("fs_id":"{1}","path":"{2}","server_filename":"生成","from_uk":{0},"to_uk":{3}}}]}})",
                               kSharer, root_id, kSource, kUser)},
        {"group", fmt::format(R"({{"gid":"g1","group_name":"群","selected_directories":[{{"gid":"g1","msg_id":"gm1",)"
                              R"("fs_id":"{1}","path":"{2}","server_filename":"生成","from_uk":{0}}}]}})",
                              kSharer, root_id, kSource)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto input = share_input(kUser);
        input.sync_type = c.type;
        input.source_config = c.config;
        input.source_selected_dirs = {kSource};
        input.target_path = "/收/" + c.type;
        input.full_sync = true;
        auto id = create(input);
        auto first = run(id);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(first->files_new, 36);
        EXPECT_EQ(first->files_failed, 0);
        const auto saved = input.target_path + "/生成/d2/d1/f3.bin";
        ASSERT_TRUE(drive.entry(kUser, saved));
        EXPECT_EQ(drive.entry(kUser, saved)->md5, FakeDrive::generated_md5(kSource + "/d2/d1/f3.bin"));
        EXPECT_EQ(drive.children(kUser, input.target_path + "/生成/d0/d2").size(), 4u);

        auto second = run(id);
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->files_new, 0);
        EXPECT_EQ(second->files_skipped, 36);
        EXPECT_EQ(second->files_deleted, 0);
    }
    // The source was made up as it was asked for, never stored.
    EXPECT_FALSE(drive.entry(kSharer, kSource + "/d0"));
    EXPECT_EQ(drive.children(kSharer, kSource).size(), 3u);
}


// A drive that caps share and folder listings below the number asked for says
// so with has_more: every page is read, so the first run saves the whole tree
// and the second, reading the target whole as well, deletes nothing.
TEST_F(SyncGeneratedTree, ShareAndTargetListingsCappedBelowTheirSizeAreReadWhole) {
    drive.add_share({.surl = "1gen", .pwd = "", .owner_uk = kSharer, .paths = {kSource}, .title = "生成"});
    drive.set_page_cap("/share/list", 2);
    drive.set_page_cap("/api/list", 2);
    auto input = share_input(kUser);
    input.source_config = R"({"share_url":"x","share_surl":"1gen","share_pwd":""})";
    input.source_selected_dirs = {kSource};
    input.target_path = "/收/capped";
    input.full_sync = true;
    auto id = create(input);
    auto first = run(id);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->files_new, 36);
    EXPECT_EQ(first->files_failed, 0);
    EXPECT_EQ(drive.children(kUser, input.target_path + "/生成/d1/d1").size(), 4u);

    auto second = run(id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->files_new, 0);
    EXPECT_EQ(second->files_skipped, 36);
    EXPECT_EQ(second->files_deleted, 0);
    EXPECT_EQ(drive.children(kUser, input.target_path + "/生成/d1/d1").size(), 4u);
}

}  // namespace
}  // namespace vextral::testing
