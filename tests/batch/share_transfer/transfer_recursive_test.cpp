// Saving a share over the drive's file limit: the folders created, the share
// paths listed, the batches sent, the limit used and the walk's end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/share_transfer/share_transfer_fixture.h"

using namespace vextral;
using vextral::testing::kSharer;
using vextral::testing::param;
using vextral::testing::ShareTransferTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

namespace {

// Shared ground for the walk tests: one helper reads a share and starts the walk, the others turn
// the recorded requests into lists in the order of sending, ready to compare.
class TransferSplitTest : public ShareTransferTest {
protected:
    // Reads the share root through `reader` and saves it into `target` at `save_path`.
    batch::TransferResult<bool> save_share(const vextral::testing::BaiduShareLink& link, int target,
                                           const std::string& save_path) {
        auto r = run();
        auto reader = account(target, save_path);
        // The sekey from the verification is needed for the root listing and again inside the
        // walk, which gets it through the context.
        auto sekey = file_api::FileApiClient(drive_.origin()).verify_share(reader, link.surl, link.pwd).value();
        auto root = file_api::FileApiClient(drive_.origin())
                        .list_share_files(reader, {.surl = link.surl, .sekey = sekey})
                        .value();
        // The ids start out empty and are filled from the root list below, so ids and items
        // describe the same entries in the same order.
        batch::ShareContext context{sekey, root.title, {}, root.list, root.uk, root.share_id};
        for (const auto& item : root.list) context.fs_ids.push_back(std::stoll(item.fs_id));
        // Forgets the verification and the root listing, so that the requests counted by a test
        // are those the walk itself made.
        drive_.clear_requests();
        return batch::transfer_recursive(r, reader, context, context.fs_ids, context.list, save_path, link.surl);
    }

    // The decoded dir of every sub-folder listing of the share.
    std::vector<std::string> listed_dirs() const {
        // A folder read in several pages shows up once per page, which is how a test can count the
        // pages.
        std::vector<std::string> dirs;
        for (const auto& request : drive_.requests_to("/share/list")) dirs.push_back(param(request.query, "dir"));
        return dirs;
    }

    // The fs_ids of every transfer request, as sent.
    std::vector<std::string> sent_batches() const {
        // The first entry is normally the try with the whole list; the batches of a split come
        // after it.
        std::vector<std::string> batches;
        for (const auto& request : drive_.requests_to("/share/transfer")) batches.push_back(param(request.body, "fsidlist"));
        return batches;
    }

    // Set by the three level fixture; the share paths of A and of the folders below it are built
    // from this id.
    std::int64_t folder_a_ = 0;
};

// /pub/A/{a1, B/{b1, b2, C/{c1}}} and /pub/top.txt, with a limit of 2 files per transfer.
class ThreeLevelShare : public TransferSplitTest {
protected:
    // The share has two top-level entries but five files. A holds 4 files with its sub-folders and
    // B holds 3, both over the limit of 2, while C with 1 file fits, so the split has to go down
    // two levels before a folder can be sent whole.
    ThreeLevelShare() {
        drive_.add_file(kSharer, "/pub/A/a1.txt");
        drive_.add_file(kSharer, "/pub/A/B/b1.txt");
        drive_.add_file(kSharer, "/pub/A/B/b2.txt");
        drive_.add_file(kSharer, "/pub/A/B/C/c1.txt");
        drive_.add_file(kSharer, "/pub/top.txt");
        folder_a_ = drive_.entry(kSharer, "/pub/A")->fs_id;
        link_ = share("1tree", {"/pub/A", "/pub/top.txt"}, "ab12");
        drive_.set_transfer_limit({2});
    }
    vextral::testing::BaiduShareLink link_;
};

TEST_F(ThreeLevelShare, SplitsFolderByFolderUnderTheSharelinkPaths) {
    drive_.add_folder(1, "/downloads");
    // The trailing slash is deliberate input: the folders made below it must come out as
    // /downloads/A, without a doubled slash.
    ASSERT_TRUE(save_share(link_, 1, "/downloads/"));
    // A and B appear twice and C once. A and B are the ones too big for a single transfer, so they
    // are asked for both as a sub-folder of the level above and as the save folder of their own
    // split.
    EXPECT_THAT(created_folders(), ElementsAre("/downloads/", "/downloads/A", "/downloads/A", "/downloads/A/B",
                                               "/downloads/A/B", "/downloads/A/B/C"));
    // The id in the path stays that of the top-level folder A, also for B and C; deeper folders
    // just lengthen the part after it. Using the id of B for B would give a path this test
    // rejects.
    auto top = "/sharelink456-" + std::to_string(folder_a_);
    EXPECT_THAT(listed_dirs(), ElementsAre(top + "/A", top + "/A/B", top + "/A/B/C"));
    for (const auto* path : {"/downloads/A/a1.txt", "/downloads/A/B/b1.txt", "/downloads/A/B/b2.txt",
                             "/downloads/A/B/C/c1.txt", "/downloads/top.txt"}) {
        EXPECT_TRUE(drive_.entry(1, path)) << path;
    }
    auto written = lines();
    // The 2 in this line counts the entries handed in, A and top.txt, not the five files the drive
    // counted.
    EXPECT_EQ(written.front(), "warning 检测到文件数超限 (2 项, 限制=2)，自动分批处理: save_path=/downloads/");
    // Two successes at the top level: folder A as one, whatever happened inside it, and the single
    // batch with top.txt. The levels below write their own summaries, and this one comes last.
    EXPECT_EQ(written.back(), "info 分批转存完成: 成功 2 批, 失败 0 批 (save_path=/downloads/)");
    EXPECT_THAT(written, ::testing::Contains("info 处理子目录: A -> /downloads/A"));
    EXPECT_THAT(written, ::testing::Contains("info 文件分批转存 (1/1): 1 个文件 -> /downloads/"));
    EXPECT_THAT(written, ::testing::Contains("success 文件批次转存成功: top.txt"));
}

// Saving at the root is the edge case of joining paths: the children must be /A and not //A,
// although the save path ends in a slash here by nature.
TEST_F(ThreeLevelShare, IntoTheRootFolder) {
    ASSERT_TRUE(save_share(link_, 2, "/"));
    EXPECT_THAT(created_folders(), ElementsAre("/", "/A", "/A", "/A/B", "/A/B", "/A/B/C"));
    EXPECT_TRUE(drive_.entry(2, "/A/B/C/c1.txt"));
    EXPECT_TRUE(drive_.entry(2, "/top.txt"));
}

TEST_F(TransferSplitTest, BatchesOfTheLimitAndSubFoldersPastOnePage) {
    // Files are padded to four digits, and 1,201 is chosen to leave a remainder: two full batches
    // of 500 and one of 201.
    for (int i = 0; i < 1201; ++i) drive_.add_file(kSharer, fmt::format("/pub/many/f{:04}.txt", i));
    auto link = share("1many", {"/pub/many"});
    // Each of the folder's 1,201 files is a top-level entry of this share.
    drive_.set_transfer_limit({500});
    auto r = run();
    auto reader = account(1);
    auto root = file_api::FileApiClient(drive_.origin()).list_share_files(reader, {.surl = link.surl}).value();
    auto folder = root.list.at(0);
    std::vector<file_api::BaiduShareFileItem> files;
    std::vector<std::int64_t> ids;
    for (const auto& entry : drive_.children(kSharer, "/pub/many")) {
        // The first 10 characters are the prefix /pub/many/, so the rest is the bare file name.
        // The "0" marks the entry as a file, which sends it to the batches and not to the folder
        // walk.
        files.push_back({std::to_string(entry.fs_id), entry.path.substr(10), "0", entry.path});
        ids.push_back(entry.fs_id);
    }
    batch::ShareContext context{"", root.title, ids, files, root.uk, root.share_id};
    drive_.clear_requests();
    ASSERT_TRUE(batch::transfer_recursive(r, reader, context, ids, files, "/", link.surl));
    auto batches = sent_batches();
    ASSERT_EQ(batches.size(), 4u);  // the whole list, then 500, 500 and 201
    // The ids are sent as one comma separated list, so its length is the number of commas plus
    // one.
    auto count = [](const std::string& list) { return std::count(list.begin(), list.end(), ',') + 1; };
    EXPECT_EQ(count(batches[1]), 500);
    EXPECT_EQ(count(batches[2]), 500);
    EXPECT_EQ(count(batches[3]), 201);
    EXPECT_THAT(lines(), ::testing::Contains("info 文件分批转存 (3/3): 201 个文件 -> /"));
    EXPECT_EQ(drive_.children(1, "/").size(), 1201u);

    // A 250-entry sub-folder is listed in three pages of 100 and saved whole.
    drive_.clear_requests();
    drive_.set_transfer_limit({300});
    for (int i = 0; i < 250; ++i) drive_.add_file(kSharer, fmt::format("/pub/wide/D/g{:03}.txt", i));
    drive_.add_file(kSharer, "/pub/wide/x.txt");
    auto wide = share("1wide", {"/pub/wide"});
    // With 200 as the limit the 250 files of D cannot go in one transfer, which forces the walk to
    // list D itself.
    drive_.set_transfer_limit({200});
    ASSERT_TRUE(save_share(wide, 2, "/"));
    // Index 0 is the listing of wide, whose two entries fit one page, and index 1 is the first
    // page of D. Its pages hold 100, 100 and 50 entries, so the same dir must occur three times.
    auto dirs = listed_dirs();
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), dirs.at(1)), 3) << "the sub-folder D in three pages";
    EXPECT_EQ(drive_.children(2, "/wide/D").size(), 250u);
}

TEST_F(TransferSplitTest, TheLimitTheAnswerNames) {
    using Fields = fakes::FakeTransferLimit::Fields;
    // Each row pairs the fields in which the fake names its limit with the limit the split must
    // announce. If the answer has neither field, 500 is used, even though the drive really
    // enforces 2.
    struct Case {
        fakes::FakeTransferLimit limit;
        std::string line;
    };
    drive_.add_file(kSharer, "/pub/p/a.txt");
    drive_.add_file(kSharer, "/pub/p/b.txt");
    drive_.add_file(kSharer, "/pub/p/c.txt");
    auto link = share("1p", {"/pub/p"});
    for (const auto& [limit, line] : std::vector<Case>{
             {{2, false, Fields::Target}, "限制=2"},
             {{2, true, Fields::Target}, "限制=2"},
             {{2, false, Fields::NonVipOnly}, "限制=2"},
             {{2, true, Fields::Neither}, "限制=500"}}) {
        // The share is one folder with three files, one more than the limit of 2, so the first
        // transfer of each row is refused and the limit line is written.
        drive_.set_transfer_limit(limit);
        drive_.remove(3, "/p");  // saved by the row before: saving onto it would merge first
        (void)history_->clear_logs("batch", "t1");
        (void)save_share(link, 3, "/");
        // The log is cleared before each save, so index 0 is the line of this row. The result of
        // the save is ignored, since the row is about the limit read from the answer.
        EXPECT_THAT(lines().at(0), ::testing::HasSubstr(line));
    }
    file_api::BaiduShareTransferResponse answer;
    // A target limit that is present but below 1 gives the default of 500 and does not fall back
    // to the other field, which holds 7. The other field counts when the target limit is absent,
    // as checked next.
    answer.target_file_nums_limit = 0;
    answer.non_vip_limit = 7;
    EXPECT_EQ(batch::transfer_file_limit(answer), 500) << "a limit below 1";
    answer.target_file_nums_limit = std::nullopt;
    EXPECT_EQ(batch::transfer_file_limit(answer), 7);
}

// Pins the bounds of the recursion: depth 100 still works and 101 is refused. An empty id list
// succeeds even at depth 500, so that check has to come before the depth check.
TEST_F(TransferSplitTest, DepthLimit) {
    auto id = drive_.add_file(kSharer, "/pub/d.txt");
    auto link = share("1d", {"/pub/d.txt"});
    auto r = run();
    batch::ShareContext context{"", "", {id}, {}, kSharer, share_id_};
    EXPECT_TRUE(batch::transfer_recursive(r, account(1), context, {}, {}, "/", link.surl, 500))
        << "nothing to save at any depth";
    EXPECT_EQ(batch::transfer_recursive(r, account(1), context, {id}, {}, "/", link.surl, 101).error().text(),
              "递归深度超限");
    // The full list of lines is compared, which also shows that the empty call at depth 500 wrote
    // nothing.
    EXPECT_EQ(lines(), Lines{"error 递归深度超限(100)，跳过: save_path=/"});
    // Items are left empty here on purpose: a transfer that fits the limit is sent by ids alone
    // and never looks at them.
    EXPECT_TRUE(batch::transfer_recursive(r, account(1), context, {id}, {}, "/", link.surl, 100));
    EXPECT_TRUE(drive_.entry(1, "/d.txt"));
}

TEST_F(TransferSplitTest, UnusableNamesAndIdsAreCountedNeverSent) {
    auto good = drive_.add_file(kSharer, "/pub/ok.txt");
    auto link = share("1odd", {"/pub/ok.txt"});
    // Errno 130 without a task id is read as too many files and starts the split; with a task id
    // the same errno is an accepted answer.
    drive_.script({.path = "/share/transfer", .body = R"({"errno":130,"show_msg":""})"});
    std::vector<file_api::BaiduShareFileItem> items = {
        {"11", "", "1", "/x"},      {"12", ".", "1", "/."},      {"13", "..", "1", "/.."},
        {"14", "a/b", "1", "/a/b"}, {"abc", "bad.txt", "0", "/bad.txt"}, {std::to_string(good), "ok.txt", "0", "/ok.txt"},
        {"15", "odd", "10", "/odd"}};
    batch::ShareContext context{"", "", {good}, items, kSharer, share_id_};
    auto r = run();
    // The ids of the badly named folders are passed in as well, and names are judged during the
    // split. The first request may therefore carry them, and the check below looks at the last
    // batch.
    auto saved = batch::transfer_recursive(r, account(1), context, {11, 12, 13, 14, good}, items, "/", link.surl);
    ASSERT_FALSE(saved);
    // One success is the batch with ok.txt. Failures are counted per unusable entry here, and of
    // the seven entries handed in one lands in neither number.
    EXPECT_EQ(saved.error().text(), "分批转存部分失败: 成功 1, 失败 5");
    // Just the save folder itself is created: a name such as .. or a/b used in a path would place
    // files outside the folder meant for them.
    EXPECT_THAT(created_folders(), ElementsAre("/"));
    EXPECT_TRUE(drive_.requests_to("/share/list").empty());
    auto batches = sent_batches();
    EXPECT_EQ(batches.back(), "[" + std::to_string(good) + "]");
    EXPECT_THAT(lines(), ::testing::IsSupersetOf({"error 子目录名称无效，已跳过: \"..\"", "error 子目录名称无效，已跳过: \"a/b\"",
                                                  "warning 文件 fs_id 无效，未转存: bad.txt"}));
}

TEST_F(TransferSplitTest, FailuresInsideTheWalkAreCountedAndTheWalkGoesOn) {
    drive_.add_file(kSharer, "/pub/s/X/x.txt");
    drive_.add_file(kSharer, "/pub/s/Y/y.txt");
    drive_.add_file(kSharer, "/pub/s/f1.txt");
    auto link = share("1s", {"/pub/s/X", "/pub/s/Y", "/pub/s/f1.txt"});
    auto r = run();
    auto reader = account(1);
    // The root is read before any script is set, so that the scripted failures below meet the walk
    // and not this preparation.
    auto root = file_api::FileApiClient(drive_.origin()).list_share_files(reader, {.surl = link.surl}).value();
    auto items = root.list;
    items.push_back({"999999", "gone.txt", "0", "/pub/s/gone.txt"});  // the drive no longer has it
    std::vector<std::int64_t> ids;
    for (const auto& item : items) ids.push_back(std::stoll(item.fs_id));
    batch::ShareContext context{"", root.title, ids, items, root.uk, root.share_id};
    // The limit of 1 puts f1.txt and gone.txt into batches of their own. With a larger limit the
    // id the drive does not know would share a request with f1.txt, and the counts would change.
    drive_.script({.path = "/share/transfer", .body = R"({"errno":130,"show_msg":"","target_file_nums_limit":1})"});
    // Hits one sub-folder listing, which is that of X as the first folder in the list; Y is then
    // listed normally.
    drive_.script({.path = "/share/list", .query_prefix = "is_from_web", .body = R"({"errno":-9})"});
    auto saved = batch::transfer_recursive(r, reader, context, ids, items, "/", link.surl);
    ASSERT_FALSE(saved);
    // Successes are Y and the batch of f1.txt, failures are X and the batch of gone.txt. The walk
    // returns an error when anything in it failed, but after finishing the rest.
    EXPECT_EQ(saved.error().text(), "分批转存部分失败: 成功 2, 失败 2");
    auto written = lines();
    EXPECT_EQ(written.back(), "info 分批转存完成: 成功 2 批, 失败 2 批 (save_path=/)");
    EXPECT_THAT(written, ::testing::Contains(::testing::StartsWith("error 列出子目录失败: X, error=列出子目录失败: dir=/sharelink456-")));
    EXPECT_THAT(written, ::testing::Contains(::testing::StartsWith("error 文件批次转存失败: 转存: ")));
    EXPECT_TRUE(drive_.entry(1, "/Y/y.txt"));
    EXPECT_TRUE(drive_.entry(1, "/f1.txt"));
}

}  // namespace
