// The overwrite rule met by every batch run kind that sends with overwrite,
// on the fake drive over loopback, which (as the drive does) replaces
// whatever holds an item's name, ASCII case aside, folders with all they
// hold. The user keeps a folder with a file of their own in the destination;
// the run brings a file or a folder of the same name: a file meeting the
// folder, the folder beyond a page the drive ends short without a word of
// more (in the destination and in a folder merged there), and names that
// differ only in case. The user's file stays in every
// row: a file is kept out (counted skipped, with its warning line), a folder
// is merged (a smart link leaves it, as it never shares the user's own).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "batch/ads/insert_ads_executor.h"
#include "batch/drive_task_fixture.h"
#include "batch/executor/batch_executor.h"
#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"

namespace vextral::testing {
namespace {

using ::testing::Contains;
using batch::RunResult;

constexpr std::int64_t kSharer = 456;

class OverwriteRule;

struct RunKind {
    std::string name;
    // Runs the kind with `item` (a name in its source folder) into "/dst".
    std::function<RunResult<void>(OverwriteRule&, const std::string& item)> run;
    bool shared;        // its items come from a share of the sharer's "/pub"
    std::string write;  // the endpoint of its writes
    bool merges;        // a folder meeting a folder is merged; a smart link leaves it
    bool counts_skip;   // its progress counts an item kept out as skipped
};

class OverwriteRule : public DriveTaskTest, public ::testing::WithParamInterface<RunKind> {
public:
    using DriveTaskTest::account_;
    using DriveTaskTest::token_;
    using DriveTaskTest::window_;

    OverwriteRule() {
        drive_.add_account({"bduss-s", "stoken-s", kSharer, "sharer", "tok-s"});
        auto parts = executor_parts();
        batch_ = batch_executor(parts);
        insert_ = std::make_unique<batch::InsertAdsExecutor>(parts);
        transfer_ = std::make_shared<batch::BaiduTransferExecutor>(parts);
        smart_ = std::make_unique<batch::SmartLinkExecutor>(transfer_);
    }

    // Where the kind finds its items: the account's "/src", or the sharer's "/pub".
    std::string source_of(const std::string& name) const { return (GetParam().shared ? "/pub/" : "/src/") + name; }
    std::int64_t source_uk() const { return GetParam().shared ? kSharer : kUk; }

    void offer_file(const std::string& name) { drive_.add_file(source_uk(), source_of(name), 9, "new"); }
    void offer_folder(const std::string& name) { drive_.add_file(source_uk(), source_of(name) + "/new.txt", 4, "n"); }

    RunResult<void> run(const std::string& item) {
        surl_ = "1ovr" + item;  // a share of its own for each item
        if (GetParam().shared) drive_.add_share({surl_, "", kSharer, {source_of(item)}, "资料"});
        auto result = GetParam().run(*this, item);
        while (auto event = subscription_->next(std::chrono::milliseconds(0))) {
            if (event->name == "batch-progress-t1" || event->name == "task-progress-t1") {
                progress_ = nlohmann::json::parse(event->payload_json);
            }
        }
        return result;
    }

    bool present(const std::string& path) const { return drive_.entry(kUk, path).has_value(); }
    std::size_t writes() const { return drive_.requests_to(GetParam().write).size(); }

    batch::BaiduTransferTargetAccount alice() const { return {{"bduss-a", "stoken-a", "tok-a", kUk}, "alice", "/dst"}; }
    batch::BaiduShareLink link() const { return {surl_, "", "https://pan.baidu.com/s/" + surl_}; }

    std::unique_ptr<batch::BatchExecutor> batch_;
    std::unique_ptr<batch::InsertAdsExecutor> insert_;
    std::shared_ptr<batch::BaiduTransferExecutor> transfer_;
    std::unique_ptr<batch::SmartLinkExecutor> smart_;
    nlohmann::json progress_;
    std::string surl_;
};

RunResult<void> smart_link(OverwriteRule& t, const std::string&) {
    auto result = t.smart_->execute(t.window_, "t1", {t.link().raw_url, {t.link()}, {t.alice()}, "ab12", 0},
                                    t.token_);
    if (!result) return std::unexpected(result.error());
    if (result->failure) return std::unexpected(*result->failure);
    return {};
}

const RunKind kKinds[] = {
    {"copy",
     [](OverwriteRule& t, const std::string& item) {
         return t.batch_->execute_batch_copy(t.window_, "t1", t.account_, {{t.source_of(item)}, {"/dst"}, {}, "overwrite"},
                                             t.token_);
     },
     false, "/api/filemanager", true, true},
    {"move",
     [](OverwriteRule& t, const std::string& item) {
         return t.batch_->execute_batch_move(t.window_, "t1", t.account_, {{t.source_of(item)}, "/dst", {}, "overwrite"},
                                             t.token_);
     },
     false, "/api/filemanager", true, true},
    {"insert_ads",
     [](OverwriteRule& t, const std::string& item) {
         return t.insert_->execute(t.window_, "t1", t.account_, {{t.source_of(item)}, {"/dst"}, false, {}, "overwrite"},
                                   t.token_);
     },
     false, "/api/filemanager", true, true},
    {"transfer",
     [](OverwriteRule& t, const std::string&) { return t.transfer_->execute(t.window_, "t1", {t.link()}, {t.alice()}, t.token_); },
     true, "/share/transfer", true, true},
    {"smart_link", smart_link, true, "/share/transfer", false, false},
};

std::string kind_name(const ::testing::TestParamInfo<RunKind>& info) { return info.param.name; }

TEST_P(OverwriteRule, AFileMeetingAFolderOfItsNameIsKeptOut) {
    struct Row {
        std::string held;  // the user's folder in /dst
        std::string item;  // the file the run brings
    } rows[] = {{"2024", "2024"}, {"Season1", "season1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        drive_.add_file(kUk, "/dst/" + row.held + "/mine.txt", 7, "mine");
        offer_file(row.item);
        auto result = run(row.item);
        if (GetParam().counts_skip) {
            ASSERT_TRUE(result) << result.error().text();
        }
        EXPECT_TRUE(present("/dst/" + row.held + "/mine.txt")) << "the folder and what it holds stay";
        EXPECT_EQ(writes(), 0u) << "the file never goes out with overwrite";
        EXPECT_THAT(levelled_lines(), Contains("warning 目标目录已有同名文件夹，文件未覆盖: /dst/" + row.held));
        if (GetParam().counts_skip) {
            EXPECT_EQ(progress_["skipped"], 1);
            EXPECT_EQ(progress_["errors"], 0);
        }
        drive_.remove(kUk, "/dst");
        drive_.remove(source_uk(), source_of(row.item));
        drive_.clear_requests();
    }
}

// The user's folder is the oldest entry of its parent; the drive lists 100
// a page, newest first, and says nothing of more after the first. The run
// brings `item` (a folder) holding "new.txt" where the user keeps "mine.txt":
// at the destination's top, or one level down in a folder the run merges.
TEST_P(OverwriteRule, AFolderBeyondAShortPageIsSeen) {
    struct Row {
        std::string folder;  // the user's folder, beyond the first page of its parent
        std::string item;    // the folder the run brings, into "/dst"
    } rows[] = {{"/dst/2024", "2024"}, {"/dst/影视/电视剧", "影视"}};
    drive_.set_page_cap("/api/list", 100, false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        const auto parent = row.folder.substr(0, row.folder.rfind('/'));
        drive_.add_file(kUk, row.folder + "/mine.txt", 7, "mine");
        drive_.set_mtime(kUk, row.folder, 1);
        for (int i = 0; i < 150; ++i) drive_.add_file(kUk, fmt::format("{}/filler{:03}.txt", parent, i));
        const auto below = row.folder.substr(std::string("/dst/").size() + row.item.size());  // "" or "/电视剧"
        drive_.add_file(source_uk(), source_of(row.item) + below + "/new.txt", 4, "n");
        auto result = run(row.item);
        EXPECT_TRUE(present(row.folder + "/mine.txt")) << "the folder beyond the first page is not replaced";
        EXPECT_EQ(present(row.folder + "/new.txt"), GetParam().merges);
        if (GetParam().merges) {
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_EQ(progress_["errors"], 0);
        }
        drive_.remove(kUk, "/dst");
        drive_.remove(source_uk(), source_of(row.item));
        drive_.clear_requests();
    }
}

TEST_P(OverwriteRule, AFolderMeetingOneNamedInAnotherCaseIsMergedIntoIt) {
    drive_.add_file(kUk, "/dst/Season1/mine.txt", 7, "mine");
    offer_folder("season1");
    auto result = run("season1");
    EXPECT_TRUE(present("/dst/Season1/mine.txt"));
    EXPECT_EQ(present("/dst/Season1/new.txt"), GetParam().merges) << "merged into the folder as it is named";
    if (GetParam().merges) {
        ASSERT_TRUE(result) << result.error().text();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRunKind, OverwriteRule, ::testing::ValuesIn(kKinds), kind_name);

}  // namespace
}  // namespace vextral::testing
