// A whole share-link transfer against the drive as captures show it: every
// number as text, empty lists as {}, the share key in the verify body only,
// a top-level listing without share_id and uk, and 100 entries a page
// whatever the listing asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "batch/share_transfer/share_transfer_fixture.h"

using namespace vextral;
using vextral::testing::kSharer;
using vextral::testing::param;
using vextral::testing::ShareTransferTest;
using ::testing::Contains;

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

}  // namespace
