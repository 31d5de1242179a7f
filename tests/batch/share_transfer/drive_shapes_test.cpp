// A whole share-link transfer against the drive as captures show it: every
// number as text, empty lists as {}, the share key in the verify body only,
// a top-level listing without share_id and uk, and 100 entries a page
// whatever the listing asks; and against the drive's refusals as seen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "batch/share_transfer/share_transfer_fixture.h"

using namespace vextral;
using vextral::testing::kSharer;
using vextral::testing::param;
using vextral::testing::ShareTransferTest;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using NameConflicts = fakes::FakeAnswerShapes::NameConflicts;

namespace {

TEST_F(ShareTransferTest, AProtectedShareOfManyEntriesIsSavedWholeFromTheDriveAsSeen) {
    std::vector<std::string> items;
    for (int i = 0; i < 249; ++i) {
        items.push_back(fmt::format("/pub/f{:03}.txt", i));
        drive_.add_file(kSharer, items.back(), 2);
    }
    for (int i = 0; i < 150; ++i) drive_.add_file(kSharer, fmt::format("/pub/box/g{:03}.txt", i), 3);
    items.push_back("/pub/box");
    auto link = share("1seen", items, "ab12", "看到的");
    drive_.set_answer_shapes(fakes::FakeAnswerShapes::as_seen());
    drive_.set_transfer_task_threshold(1);  // every transfer a drive task, polled
    drive_.set_task_running_queries(1);

    auto ended = transfer_->execute(window_, "t1", {link}, {account(1), account(2)}, token_);
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(lines().back(), "success 批量转存完成: 全部成功, 共 2");
    EXPECT_THAT(lines(), Contains("info 分享 '看到的' 包含 250 个文件/目录"));
    for (int uk = 1; uk <= 2; ++uk) {
        for (int i = 0; i < 249; ++i) ASSERT_TRUE(drive_.entry(uk, fmt::format("/f{:03}.txt", i))) << uk << " " << i;
        for (int i = 0; i < 150; ++i) ASSERT_TRUE(drive_.entry(uk, fmt::format("/box/g{:03}.txt", i))) << uk << " " << i;
    }

    // The root came in pages of 100 against num=1000, read on to an empty page.
    std::vector<std::string> pages;
    for (const auto& request : drive_.requests_to("/share/list")) {
        if (param(request.query, "root") == "1") pages.push_back(param(request.query, "num") + "#" + param(request.query, "page"));
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"1000#1", "1000#2", "1000#3", "1000#4"}));
    // Every transfer names the share and its owner, taken from the share page, with the body's key.
    auto transfers = drive_.requests_to("/share/transfer");
    ASSERT_FALSE(transfers.empty());
    for (const auto& request : transfers) {
        EXPECT_EQ(param(request.query, "shareid"), std::to_string(share_id_));
        EXPECT_EQ(param(request.query, "from"), std::to_string(kSharer));
        EXPECT_FALSE(param(request.query, "sekey").empty());
    }
}

// The drive as it answers in the field: a transfer over its file-count limit
// said by the counts alone, files of a name the save folder holds refused
// (listed as duplicates, or item by item), task states without errno, a
// finished transfer naming its task "", request ids as floats.
class RefusingDrive : public ShareTransferTest, public ::testing::WithParamInterface<NameConflicts> {
protected:
    // The batch-progress counters of the run's last progress event.
    nlohmann::json last_counts() {
        auto progress = events_named("batch-progress-t1");
        if (progress.empty()) return {};
        return nlohmann::json::parse(progress.back().payload_json);
    }
};

TEST_P(RefusingDrive, ATransferSplitsByTheCountsAndSkipsTheNamesTakenWithoutRetrying) {
    std::vector<std::string> items = {"/pub/box", "/pub/a.txt", "/pub/b.txt", "/pub/c.txt"};
    for (int i = 0; i < 150; ++i) drive_.add_file(kSharer, fmt::format("/pub/box/g{:03}.txt", i), 3);
    for (const auto* name : {"/pub/a.txt", "/pub/b.txt", "/pub/c.txt"}) drive_.add_file(kSharer, name, 2);
    drive_.add_file(kSharer, "/pub2/own.txt", 2);
    auto seen = share("1seen", items, "ab12", "看到的");
    auto own = share("1own", {"/pub2/own.txt"}, "", "自己的");
    drive_.add_file(1, "/a.txt", 9);    // alice's own files, of names the shares hold
    drive_.add_file(1, "/own.txt", 9);
    drive_.set_transfer_limit({.files = 100});
    drive_.set_transfer_task_threshold(60);  // the batches of 100 run as drive tasks
    drive_.set_task_running_queries(1);
    fakes::FakeAnswerShapes shapes;
    shapes.task_status_without_errno = true;
    shapes.request_id_as_float = true;
    shapes.done_transfer_task_id_as_empty_text = true;
    shapes.file_limit_by_counts_only = true;
    shapes.name_conflicts = GetParam();
    drive_.set_answer_shapes(shapes);

    auto ended = transfer_->execute(window_, "t1", {seen, own}, {account(1), account(2)}, token_);
    ASSERT_TRUE(ended) << ended.error().text();
    auto written = lines();
    EXPECT_EQ(written.back(), "success 批量转存完成: 全部成功, 共 4");
    EXPECT_THAT(written, Contains("warning 检测到文件数超限 (4 项, 限制=100)，自动分批处理: save_path=/"));
    EXPECT_THAT(written, Contains("warning 检测到文件数超限 (150 项, 限制=100)，自动分批处理: save_path=/box"));
    EXPECT_THAT(written, Contains("warning 目标位置已有同名文件，已跳过: a.txt"));
    EXPECT_THAT(written, Contains("warning 目标位置已有同名文件，已跳过: own.txt"));
    EXPECT_THAT(written, Not(Contains(HasSubstr("重试"))));
    EXPECT_THAT(written, Not(Contains(HasSubstr("解析"))));
    // The pair whose only entry stood there already is skipped; the rest saved.
    auto counts = last_counts();
    EXPECT_EQ(counts.value("success", -1), 3);
    EXPECT_EQ(counts.value("skipped", -1), 1);
    EXPECT_EQ(counts.value("errors", -1), 0);

    for (int uk = 1; uk <= 2; ++uk) {
        for (int i = 0; i < 150; ++i) ASSERT_TRUE(drive_.entry(uk, fmt::format("/box/g{:03}.txt", i))) << uk << " " << i;
        for (const auto* name : {"/a.txt", "/b.txt", "/c.txt", "/own.txt"}) EXPECT_TRUE(drive_.entry(uk, name)) << uk << name;
    }
    EXPECT_EQ(drive_.entry(1, "/a.txt")->size, 9) << "alice's own file stays hers";
    EXPECT_EQ(drive_.entry(1, "/own.txt")->size, 9);
    // A refused name is asked once and never again.
    const auto own_id = std::to_string(drive_.entry(kSharer, "/pub2/own.txt")->fs_id);
    int own_sent = 0;
    for (const auto& request : drive_.requests_to("/share/transfer")) {
        own_sent += param(request.body, "fsidlist").find(own_id) != std::string::npos;
    }
    EXPECT_EQ(own_sent, 2);  // once for alice, once for bob
}

INSTANTIATE_TEST_SUITE_P(NameConflicts, RefusingDrive,
                         ::testing::Values(NameConflicts::Duplicates, NameConflicts::PerItem),
                         [](const auto& info) { return info.param == NameConflicts::Duplicates ? "Duplicates" : "PerItem"; });

TEST_F(ShareTransferTest, ATransferRefusedInTheDrivesWordsIsToldThemOnce) {
    drive_.add_file(kSharer, "/pub/a.txt", 2);
    auto link = share("1word", {"/pub/a.txt"});
    drive_.script({.path = "/share/transfer",
                   .body = R"({"errno":2,"task_id":0,"show_msg":"参数错误","newno":"","request_id":8.461953925066457e18})"});

    auto ended = transfer_->execute(window_, "t1", {link}, {account(1)}, token_);
    ASSERT_FALSE(ended);
    EXPECT_THAT(lines(), Contains("error 转存请求失败: 1word -> alice, error=转存: 未知错误 (errno 2)，网盘提示: 参数错误"));
    EXPECT_EQ(ended.error().text(), "有失败项: 成功 0，失败 1，跳过 0");
    EXPECT_EQ(drive_.requests_to("/share/transfer").size(), 1u);
}

TEST_F(ShareTransferTest, EachRefusedVerificationTellsTheUserWhy) {
    drive_.add_file(kSharer, "/pub/a.txt", 2);
    auto locked = share("1lock", {"/pub/a.txt"}, "ab12", "上锁的");
    fakes::FakeAnswerShapes shapes;
    shapes.gone_share_as_105 = true;
    shapes.wrong_codes_before_captcha = 1;
    shapes.request_id_as_float = true;
    drive_.set_answer_shapes(shapes);
    batch::BaiduShareLink gone{"1gone", "", "https://pan.baidu.com/s/1gone"};
    batch::BaiduShareLink wrong{"1lock", "zz99", "https://pan.baidu.com/s/1lock?pwd=zz99"};

    auto ended = transfer_->execute(window_, "t1", {gone, wrong, locked}, {account(1)}, token_);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "有失败项: 成功 0，失败 3，跳过 0");
    auto written = lines();
    EXPECT_THAT(written, Contains("error 获取分享 sekey 失败: surl=1gone, error=分享链接已失效或不存在"));
    EXPECT_THAT(written, Contains("error 获取分享 sekey 失败: surl=1lock, error=提取码错误"));
    // After a wrong code the drive asks for a captcha, even for the right one.
    EXPECT_THAT(written, Contains("error 获取分享 sekey 失败: surl=1lock, error=需要输入验证码（尝试次数过多），"
                                  "请稍后再试或在网页中打开该链接"));
    EXPECT_THAT(written, Contains("error 批量转存结束，有失败项: 成功 0，失败 3，跳过 0"));
    EXPECT_EQ(drive_.requests_to("/share/verify").size(), 3u) << "no refusal is asked again";
    EXPECT_FALSE(drive_.entry(1, "/a.txt"));
}

}  // namespace
