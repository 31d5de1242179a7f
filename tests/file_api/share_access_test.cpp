// Share verification, listing and transfer, own shares, friends and groups,
// against the fake drive.
#include <gtest/gtest.h>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"

using namespace vextral;
using file_api::FileApiClient;

namespace {

class ShareAccess : public ::testing::Test {
protected:
    ShareAccess() {
        drive.add_account({"b1", "s1", 1, "owner", "tok1"});
        drive.add_account({"b2", "s2", 2, "taker", "tok2"});
        drive.add_file(1, "/shared/docs/a.txt", 3);
        drive.add_file(1, "/shared/docs/deep/b.txt", 4);
        drive.add_folder(2, "/save");
        drive.add_share({"1AbC", "pw12", 1, {"/shared/docs"}, "资料"});
    }

    void script_verify(int status, std::string body, std::vector<std::string> cookies) {
        drive.script({.path = "/share/verify", .status = status, .body = std::move(body), .set_cookies = std::move(cookies)});
    }

    std::expected<std::string, file_api::DriveError> verify(const std::string& pwd = "pw12") {
        return client.verify_share("b2", "s2", "tok2", "1AbC", pwd);
    }

    fakes::FakeDrive drive;
    FileApiClient client{drive.origin()};
};

TEST_F(ShareAccess, VerifyListAndTransferEndToEnd) {
    auto sekey = verify();
    ASSERT_TRUE(sekey) << sekey.error().message;
    EXPECT_FALSE(sekey->empty());

    auto root = client.list_share_files("b2", "s2", "tok2", *sekey, "1AbC");
    ASSERT_TRUE(root) << root.error().message;
    ASSERT_EQ(root->errno_code, 0);
    EXPECT_EQ(root->title, "资料");
    ASSERT_EQ(root->list.size(), 1u);
    EXPECT_EQ(root->list[0].isdir, "1");
    EXPECT_FALSE(root->page_full);

    auto sub = client.list_share_files("b2", "s2", "tok2", *sekey, "1AbC", root->list[0].path, root->share_id, root->uk);
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->errno_code, 0);
    EXPECT_EQ(sub->list.size(), 2u);

    auto fs_id = std::stoll(root->list[0].fs_id);
    auto transfer = client.transfer_share_files("b2", "s2", "tok2", root->share_id, root->uk, *sekey, {fs_id}, "/save",
                                                "1AbC");
    ASSERT_TRUE(transfer) << transfer.error().message;
    EXPECT_EQ(transfer->errno_code, 0);
    EXPECT_EQ(transfer->task_id, 0);
    EXPECT_TRUE(drive.entry(2, "/save/docs/deep/b.txt"));

    auto locked = client.list_share_files("b2", "s2", "tok2", "", "1AbC");
    ASSERT_TRUE(locked);
    EXPECT_NE(locked->errno_code, 0);
}

TEST_F(ShareAccess, VerifyRefusalsAndCookiePrecedence) {
    struct Row {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> cookies;
        std::optional<std::string> sekey;  // none: refused
        const char* refusal = "无法获取分享 sekey: surl=1AbC";
    } rows[] = {
        {"cookie wins over body", 200, "<html></html>", {"BAIDUID=x", "bad", "BDCLND=key1; path=/", "BDCLND=key2"}, "key1"},
        {"403 with key", 403, "forbidden", {"BDCLND=key3"}, "key3"},
        {"public share", 200, R"({"errno":0})", {}, ""},
        {"wrong code", 200, R"({"errno":-9})", {}, std::nullopt, "提取码错误"},
        {"wrong code with stale cookie", 200, R"({"errno":-9})", {"BDCLND=stale"}, std::nullopt, "提取码错误"},
        {"wrong code as text", 200, R"({"errno":"-9"})", {}, std::nullopt},
        {"share gone", 200, R"({"errno":-7})", {}, std::nullopt, "该分享已删除或已取消"},
        {"expired cookie", 200, R"({"errno":-12})", {"BDCLND=; Max-Age=0"}, std::nullopt},
        {"empty cookie on html", 200, "<html/>", {"BDCLND="}, std::nullopt},
        {"expired cookie with zero errno", 200, R"({"errno":0})", {"BDCLND=old; expires=Thu, 01 Jan 1970 00:00:00 GMT"}, ""},
        {"zero as text", 200, R"({"errno":"0"})", {}, std::nullopt},
        {"zero as float", 200, R"({"errno":0.0})", {}, std::nullopt},
        {"html", 200, "<html>login</html>", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        script_verify(row.status, row.body, row.cookies);
        auto result = verify();
        if (row.sekey) {
            ASSERT_TRUE(result) << row.name << ": " << result.error().message;
            EXPECT_EQ(*result, *row.sekey) << row.name;
        } else {
            ASSERT_FALSE(result) << row.name;
            EXPECT_EQ(result.error().message, row.refusal) << row.name;
        }
    }
}

TEST_F(ShareAccess, UnreachableSharePageSendsNoVerify) {
    drive.script({.path = "/s/1AbC", .cut_body = true});
    auto result = verify();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is_transport());
    EXPECT_TRUE(drive.requests_to("/share/verify").empty());
}

TEST_F(ShareAccess, ListingAndTransferCheckTheStatus) {
    drive.script({.path = "/share/list", .status = 500, .errno_value = 0});
    auto listing = client.list_share_files("b2", "s2", "tok2", "", "1AbC");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().message, "获取分享文件列表HTTP错误: status=500 Internal Server Error");
    drive.script({.path = "/share/list", .body = ""});
    listing = client.list_share_files("b2", "s2", "tok2", "", "1AbC");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().message, "获取分享文件列表HTTP错误: status=200 OK");
    drive.script({.path = "/share/transfer", .status = 404, .body = "x"});
    auto transfer = client.transfer_share_files("b2", "s2", "tok2", 1, 1, "", {}, "/save", "1AbC");
    ASSERT_FALSE(transfer);
    EXPECT_EQ(transfer.error().message, "转存HTTP错误: status=404 Not Found");
    drive.script({.path = "/share/transfer", .errno_value = 12});
    transfer = client.transfer_share_files("b2", "s2", "tok2", 1, 1, "", {}, "/save", "1AbC");
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->errno_code, 12);
}

TEST_F(ShareAccess, LargeTransfersRunAsTasks) {
    drive.set_transfer_task_threshold(1);
    auto sekey = verify();
    ASSERT_TRUE(sekey);
    auto root = client.list_share_files("b2", "s2", "tok2", *sekey, "1AbC");
    ASSERT_TRUE(root);
    auto transfer = client.transfer_share_files("b2", "s2", "tok2", root->share_id, root->uk, *sekey,
                                                {std::stoll(root->list[0].fs_id)}, "/save", "1AbC");
    ASSERT_TRUE(transfer);
    ASSERT_GE(transfer->task_id, 1);
    auto status = client.query_task_status("b2", "s2", transfer->task_id);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, "running");
    status = client.query_task_status("b2", "s2", transfer->task_id);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, "success");
    EXPECT_TRUE(drive.entry(2, "/save/docs/a.txt"));
}

TEST_F(ShareAccess, OwnSharesAreCreatedListedAndCancelled) {
    auto fs_id = drive.entry(1, "/shared/docs")->fs_id;
    auto made = client.create_share_link("b1", "s1", "tok1", {fs_id}, 7, "ab12");
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->errno_code, 0);
    EXPECT_GT(made->shareid, 0);
    EXPECT_FALSE(made->link.empty());
    auto records = client.list_share_records("b1", "s1", 100, 1);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->list.size(), 1u);
    EXPECT_EQ(records->list[0].shareId, made->shareid);
    EXPECT_EQ(records->list[0].passwd, "ab12");
    EXPECT_EQ(records->list[0].fsIds, std::vector<std::int64_t>{fs_id});
    auto cancelled = client.cancel_shares("b1", "s1", "tok1", {made->shareid});
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->errno_code, 0);
    records = client.list_share_records("b1", "s1", 100, 1);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->list.empty());

    drive.script({.path = "/share/pset", .body = R"({"errno":-9,"link":"x"})"});
    auto refused = client.create_share_link("b1", "s1", "tok1", {fs_id}, 0, "ab12");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errno_code, -9);
    EXPECT_EQ(refused->link, "x");
    drive.script({.path = "/share/cancel", .body = ""});
    auto empty_cancel = client.cancel_shares("b1", "s1", "tok1", {1});
    ASSERT_FALSE(empty_cancel);
    EXPECT_TRUE(empty_cancel.error().message.starts_with("解析取消分享响应失败: EOF while parsing a value"));
    EXPECT_TRUE(empty_cancel.error().message.ends_with(" | body: "));

    drive.script({.path = "/share/pset", .body = ""});
    auto empty = client.create_share_link("b1", "s1", "tok1", {fs_id}, 0, "ab12");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "创建分享链接响应为空");
}

TEST_F(ShareAccess, FriendsAndGroupsBrowseAndTransfer) {
    drive.add_friend(2, 1, "老朋友");
    drive.add_friend_message({"m1", 1, 2, "", {"/shared/docs"}});
    drive.add_group(2, {"g9", "100", "群", {1, 2}});
    drive.add_group_message({"m2", 1, 0, "g9", {"/shared/docs"}});

    auto friends = client.list_friends("b2", "s2", 0, 100);
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->records.size(), 1u);
    EXPECT_EQ(friends->records[0].uname, "owner");
    auto sessions = client.list_friend_sessions("b2", "s2", 1);
    ASSERT_TRUE(sessions) << sessions.error().message;
    ASSERT_EQ(sessions->records.list.size(), 1u);
    const auto& item = sessions->records.list[0].filelist.list.at(0);
    auto files = client.list_friend_share_files("b2", "s2", 1, 2, "m1", item.fs_id, 1, 100);
    ASSERT_TRUE(files) << files.error().message;
    ASSERT_EQ(files->records.size(), 2u);
    auto moved = client.transfer_friend_files("b2", "s2", "tok2", 1, 2, "m1", {files->records[0].fs_id}, "/save");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->errno_code, 0);

    auto groups = client.list_groups("b2", "s2", 0, 100);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->count, 1);
    auto libraries = client.list_group_libraries("b2", "s2", "g9", 50);
    ASSERT_TRUE(libraries);
    ASSERT_EQ(libraries->records.msg_list.size(), 1u);
    const auto& library = libraries->records.msg_list[0];
    auto group_files = client.list_group_share_files("b2", "s2", library.uk, library.msg_id, "g9",
                                                     library.file_list.at(0).fs_id, 1, 100);
    ASSERT_TRUE(group_files);
    EXPECT_EQ(group_files->records.size(), 2u);
    auto taken = client.transfer_group_files("b2", "s2", "tok2", library.uk, library.msg_id, "g9",
                                             {library.file_list.at(0).fs_id}, "/save");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->errno_code, 0);
    EXPECT_TRUE(drive.entry(2, "/save/docs/deep/b.txt"));

    drive.script({.path = "/mbox/group/list", .body = "<html></html>"});
    auto html = client.list_groups("b2", "s2", 0, 100);
    ASSERT_FALSE(html);
    EXPECT_TRUE(html.error().message.starts_with("解析群组列表失败: expected value"));
    EXPECT_TRUE(html.error().message.ends_with(" | body: <html></html>"));
}

}  // namespace
