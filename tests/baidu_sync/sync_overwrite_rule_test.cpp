// The overwrite rule and the one name comparison met by the sync run of
// every source kind, with and without mirror mode, on the fake drive over
// loopback (which replaces whatever holds a saved file's name, ASCII case
// aside, as the drive does): a shared file meeting the user's folder of its
// name, that folder beyond a page the drive ends short without a word of
// more, names that differ only in case, and an md5 written in upper case.

#include <gtest/gtest.h>

#include "baidu_sync/sync_run_fixture.h"

namespace vextral::testing {
namespace {

struct SyncKind {
    std::string type;  // "share", "friend" or "group"
    bool mirror;
};

class SyncOverwriteRule : public SyncRunFixture, public ::testing::WithParamInterface<SyncKind> {
protected:
    std::string make() {
        const auto& kind = GetParam();
        if (kind.type == "share") return make_task(kind.mirror);
        auto id = make_social_task(kind.type, kTarget);
        if (kind.mirror) {
            auto stored = task(id);
            stored.full_sync = true;
            EXPECT_TRUE(store->update_task(stored));
        }
        return id;
    }
    std::size_t transfers() const {
        return drive.requests_to(GetParam().type == "share" ? "/share/transfer" : "/mbox/msg/transfer").size();
    }
    // The file record of `name` in the run's last execution.
    std::optional<baidu_sync::SyncFileRecord> record_of(const std::string& id, const std::string& name) {
        for (auto& record : records_of(last_run(id).id)) {
            if (record.filename == name) return record;
        }
        return std::nullopt;
    }
};

TEST_P(SyncOverwriteRule, ASharedFileNeverReplacesAFolderOfItsName) {
    struct Row {
        std::string name;
        std::string held;      // the user's folder in the target
        bool beyond_a_page;    // the folder lies past a page the drive ends short
    } rows[] = {{"X", "X", false}, {"X", "X", true}, {"season1", "Season1", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.held + (row.beyond_a_page ? " beyond a page" : ""));
        drive.remove(kUser, kTarget);
        drive.clear_requests();
        drive.add_file(kUser, kRoot + "/" + row.held + "/my.txt", 3, "mine");
        if (row.beyond_a_page) {
            for (int i = 0; i < 120; ++i) drive.add_file(kUser, fmt::format("{}/own{:03}.txt", kRoot, i), 1, fmt::format("o{}", i));
        }
        drive.set_page_cap("/api/list", row.beyond_a_page ? 50 : 0, false);
        drive.add_file(kSharer, kSource + "/" + row.name, 5, "shared-" + row.name);
        auto id = make();
        auto outcome = run(id);
        drive.remove(kSharer, kSource + "/" + row.name);

        EXPECT_TRUE(present(kRoot + "/" + row.held + "/my.txt")) << "the folder and what it holds stay";
        EXPECT_EQ(transfers(), 0u);
        auto done = last_run(id);
        EXPECT_EQ(done.files_failed, 1);
        EXPECT_EQ(done.files_new, 0);
        auto record = record_of(id, row.name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, "failed");
        EXPECT_EQ(record->error_message, "目标目录已有同名文件夹，文件未覆盖");
        EXPECT_TRUE(has_line(log_lines(id), "warning 目标目录已有同名文件夹，文件未覆盖: " + kRoot + "/" + row.held));
    }
}

// A file saved before, listed by the source with its md5 in upper case and
// by the target in lower case, is the same file: not saved again, and a
// mirror run does not take the target's copy for a stray.
TEST_P(SyncOverwriteRule, AnMd5InUpperCaseIsTheSameFile) {
    drive.add_file(kSharer, kSource + "/a.mp4", 5, "ABCDEF0123");
    drive.add_file(kSharer, kSource + "/moved.mp4", 6, "FEDCBA9876");
    drive.add_file(kUser, kRoot + "/a.mp4", 5, "abcdef0123");
    drive.add_file(kUser, kRoot + "/old-name.mp4", 6, "fedcba9876");
    auto id = make();
    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(transfers(), 0u) << "nothing is saved again";
    EXPECT_EQ(outcome->files_new, 0);
    EXPECT_EQ(outcome->files_skipped, 2);
    EXPECT_TRUE(present(kRoot + "/old-name.mp4")) << "a copy of the source's content stays";
}

const SyncKind kKinds[] = {{"share", false}, {"share", true}, {"friend", false}, {"friend", true},
                           {"group", false}, {"group", true}};

std::string kind_name(const ::testing::TestParamInfo<SyncKind>& info) {
    return info.param.type + (info.param.mirror ? "_mirror" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SyncOverwriteRule, ::testing::ValuesIn(kKinds), kind_name);

}  // namespace
}  // namespace vextral::testing
