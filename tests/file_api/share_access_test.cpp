// Share verification, listing and transfer, own shares, friends and groups,
// against the fake drive.
#include <gtest/gtest.h>

#include <tuple>

#include <fmt/format.h>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"

using namespace vextral;
using file_api::FileApiClient;

namespace {

// Runs the client against a fake drive with two accounts: the first owns a share, the second opens
// it with its code, lists it and copies it into /save. The key from the verification goes into the
// later listings and transfers, and the share id and uk from the root listing feed the folder
// listing and the transfer. Two long flows are fixture methods, so they run under both the fake's
// default answers and its as_seen() shapes. Other tests script answers for a path to reach
// refusals and broken replies. A result that holds a value may still carry a non-zero errno_code,
// so tests check both.
class ShareAccess : public ::testing::Test {
protected:
    // The tree is shaped for the checks: the share's root holds one entry, the folder docs, which
    // holds two, a.txt and deep. The file inside deep shows whether a transfer took the folder
    // with everything below it.
    ShareAccess() {
        drive.add_account({"b1", "s1", 1, "owner", "tok1"});
        drive.add_account({"b2", "s2", 2, "taker", "tok2"});
        drive.add_file(1, "/shared/docs/a.txt", 3);
        drive.add_file(1, "/shared/docs/deep/b.txt", 4);
        drive.add_folder(2, "/save");
        // The code must match the default argument of verify(), or the flows that call it without
        // one are refused.
        drive.add_share({"1AbC", "pw12", 1, {"/shared/docs"}, "资料"});
    }

    // Replaces just the answer to the code. The share page that the client opens first still comes
    // from the fake itself, so a row here exercises the whole verification.
    void script_verify(int status, std::string body, std::vector<std::string> cookies) {
        drive.script({.path = "/share/verify", .status = status, .body = std::move(body), .set_cookies = std::move(cookies)});
    }

    // Acts as the second account, the visitor, and not as the owner of the share.
    std::expected<std::string, file_api::DriveError> verify(const std::string& pwd = "pw12") {
        return client.verify_share({"b2", "s2", "tok2"}, "1AbC", pwd);
    }

    // Verifies the share, lists its root and its folder, transfers the folder.
    void verify_list_and_transfer();
    // Friends and groups browsed and transferred from, end to end.
    void browse_friends_and_groups();
    // Stays empty if the flow stops before it has a key, so a test that reads it must run the flow
    // first.
    std::string key;  // the share key verify_list_and_transfer was given

    // Declared before the client, whose initializer needs the origin of a drive that already
    // exists.
    fakes::FakeDrive drive;
    FileApiClient client{drive.origin()};
};

// The listing after the flow passes no key and must be refused, although the same client has just
// used one: the key belongs to the call and is not remembered. The refusal comes as a non-zero
// errno_code inside a successful result.
TEST_F(ShareAccess, VerifyListAndTransferEndToEnd) {
    verify_list_and_transfer();
    auto locked = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC"});
    ASSERT_TRUE(locked);
    EXPECT_NE(locked->errno_code, 0);
}

TEST_F(ShareAccess, VerifyRefusalsAndCookiePrecedence) {
    // One scripted answer to the code and what verify must make of it.
    struct Row {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> cookies;
        // Three outcomes, not two: a key, an empty string when the drive agrees without giving a
        // key, as for {"errno":0} with no cookie, and nullopt for a refusal. Testing the string
        // for emptiness would confuse the first pair.
        std::optional<std::string> sekey;  // none: refused
        // Read for refused rows alone. The default is the general message, which rows with an
        // errno of -12, with 0.0 or with plain HTML fall back to. When the drive sends its own
        // words in err_msg or show_msg, they are appended after "网盘提示".
        const char* refusal = "无法获取分享 sekey: surl=1AbC";
    } rows[] = {
        {"cookie wins over body", 200, "<html></html>", {"BAIDUID=x", "bad", "BDCLND=key1; path=/", "BDCLND=key2"}, "key1"},
        {"403 with key", 403, "forbidden", {"BDCLND=key3"}, "key3"},
        {"public share", 200, R"({"errno":0})", {}, ""},
        {"wrong code", 200, R"({"errno":-9})", {}, std::nullopt, "提取码错误"},
        {"wrong code with stale cookie", 200, R"({"errno":-9})", {"BDCLND=stale"}, std::nullopt, "提取码错误"},
        {"wrong code as text", 200, R"({"errno":"-9"})", {}, std::nullopt, "提取码错误"},
        {"share gone", 200, R"({"errno":-7})", {}, std::nullopt, "该分享已删除或已取消"},
        {"share link gone", 200, R"({"errno":105,"err_msg":"","request_id":8.461953925066457e18})", {}, std::nullopt,
         "分享链接已失效或不存在"},
        {"captcha asked", 200, R"({"errno":-62,"err_msg":"","request_id":8461953925066457000})", {"BDCLND=k"},
         std::nullopt, "需要输入验证码（尝试次数过多），请稍后再试或在网页中打开该链接"},
        {"wrong code in the drive's words", 200, R"({"errno":-9,"err_msg":"提取码不正确"})", {}, std::nullopt,
         "提取码错误，网盘提示: 提取码不正确"},
        {"other refusal in the drive's words", 200, R"({"errno":2,"show_msg":"参数错误"})", {}, std::nullopt,
         "无法获取分享 sekey: surl=1AbC，网盘提示: 参数错误"},
        {"expired cookie", 200, R"({"errno":-12})", {"BDCLND=; Max-Age=0"}, std::nullopt},
        {"empty cookie on html", 200, "<html/>", {"BDCLND="}, std::nullopt},
        {"expired cookie with zero errno", 200, R"({"errno":0})", {"BDCLND=old; expires=Thu, 01 Jan 1970 00:00:00 GMT"}, ""},
        {"zero as text", 200, R"({"errno":"0"})", {}, ""},
        {"key in the body only, as sent", 200, R"({"errno":0,"randsk":"k7%2Bx%3D"})", {}, "k7%2Bx%3D"},
        {"key in the body, errno as text", 200, R"({"errno":"0","randsk":"k8"})", {}, "k8"},
        {"cookie before the body's key", 200, R"({"errno":0,"randsk":"body"})", {"BDCLND=cookie"}, "cookie"},
        {"expired cookie, key in the body", 200, R"({"errno":0,"randsk":"body"})", {"BDCLND=; Max-Age=0"}, "body"},
        {"empty key in the body", 200, R"({"errno":0,"randsk":""})", {}, ""},
        {"key in a refusing body", 200, R"({"errno":-9,"randsk":"k"})", {}, std::nullopt, "提取码错误"},
        {"key that is no text", 200, R"({"errno":0,"randsk":5})", {}, ""},
        {"zero as float", 200, R"({"errno":0.0})", {}, std::nullopt},
        {"html", 200, "<html>login</html>", {}, std::nullopt},
    };
    // Together the rows fix an order of decision. A JSON errno that refuses wins over any key, so
    // -9 with BDCLND=stale or with a randsk still fails. Next comes the first usable BDCLND
    // cookie: of key1 and key2, key1. Empty or expired cookies are passed over in favour of the
    // body's randsk, kept as sent, so k7%2Bx%3D is not decoded. Without a readable errno, a cookie
    // alone is enough, even with status 403. The errno may be 0 or "0", but not 0.0.
    for (const auto& row : rows) {
        script_verify(row.status, row.body, row.cookies);
        auto result = verify();
        if (row.sekey) {
            // Stops at the first row that goes wrong, so a failure here can hide others further
            // down the table.
            ASSERT_TRUE(result) << row.name << ": " << result.error().message;
            EXPECT_EQ(*result, *row.sekey) << row.name;
        } else {
            ASSERT_FALSE(result) << row.name;
            EXPECT_EQ(result.error().message, row.refusal) << row.name;
        }
    }
}

// The page is fetched before the code is posted, and a failure there must end the verification:
// the error is a transport error, and no code reaches the drive.
TEST_F(ShareAccess, UnreachableSharePageSendsNoVerify) {
    drive.script({.path = "/s/1AbC", .cut_body = true});
    auto result = verify();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is_transport());
    EXPECT_TRUE(drive.requests_to("/share/verify").empty());
}

TEST_F(ShareAccess, ListingAndTransferCheckTheStatus) {
    // The body says errno 0, yet the call must fail: the HTTP status is judged before the content.
    drive.script({.path = "/share/list", .status = 500, .errno_value = 0});
    auto listing = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC"});
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().message, "获取分享文件列表HTTP错误: status=500 Internal Server Error");
    // An empty body counts as an HTTP failure even with status 200, which is why the message can
    // read "status=200 OK".
    drive.script({.path = "/share/list", .body = ""});
    listing = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC"});
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().message, "获取分享文件列表HTTP错误: status=200 OK");
    drive.script({.path = "/share/transfer", .status = 404, .body = "x"});
    // The ids are 1 and not 0, because a transfer with a zero share_id or sharer_uk is turned down
    // before it is sent and would never meet the scripted status.
    auto transfer = client.transfer_share_files(
        {"b2", "s2", "tok2"}, {.surl = "1AbC", .share_id = 1, .sharer_uk = 1, .fs_ids = {}, .save_path = "/save"});
    ASSERT_FALSE(transfer);
    EXPECT_EQ(transfer.error().message, "转存HTTP错误: status=404 Not Found");
    // The counterpart of the failures above: with a good status, a non-zero errno is handed to the
    // caller as a value, not as an error.
    drive.script({.path = "/share/transfer", .errno_value = 12});
    transfer = client.transfer_share_files(
        {"b2", "s2", "tok2"}, {.surl = "1AbC", .share_id = 1, .sharer_uk = 1, .fs_ids = {}, .save_path = "/save"});
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->errno_code, 12);
}

// With the threshold at 1, even a transfer of one folder comes back as a task to be polled, where
// the default setup finishes at once with task_id 0.
TEST_F(ShareAccess, LargeTransfersRunAsTasks) {
    drive.set_transfer_task_threshold(1);
    auto sekey = verify();
    ASSERT_TRUE(sekey);
    auto root = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey});
    ASSERT_TRUE(root);
    // The listing gives fs_id as text and the share transfer takes integers, hence the conversion.
    auto transfer = client.transfer_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC",
                                                                       .sekey = *sekey,
                                                                       .share_id = root->share_id,
                                                                       .sharer_uk = root->uk,
                                                                       .fs_ids = {std::stoll(root->list[0].fs_id)},
                                                                       .save_path = "/save"});
    ASSERT_TRUE(transfer);
    ASSERT_GE(transfer->task_id, 1);
    auto status = client.query_task_status({"b2", "s2"}, transfer->task_id);
    ASSERT_TRUE(status);
    // The first query must say running and the second success, with no wait in between. An extra
    // query placed before this check could upset the sequence.
    EXPECT_EQ(status->status, "running");
    status = client.query_task_status({"b2", "s2"}, transfer->task_id);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, "success");
    // Looks in the taker's own tree, so the task has to have copied the files and not just
    // reported success.
    EXPECT_TRUE(drive.entry(2, "/save/docs/a.txt"));
}

TEST_F(ShareAccess, OwnSharesAreCreatedListedAndCancelled) {
    // Taken from the fake's tree, so the same id can be looked for in the share record further
    // down.
    auto fs_id = drive.entry(1, "/shared/docs")->fs_id;
    auto made = client.create_share_link({"b1", "s1", "tok1"}, {.fs_ids = {fs_id}, .period = 7, .pwd = "ab12"});
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->errno_code, 0);
    EXPECT_GT(made->shareid, 0);
    EXPECT_FALSE(made->link.empty());
    auto records = client.list_share_records({"b1", "s1"}, 100, 1);
    ASSERT_TRUE(records);
    // The share set up by the fixture belongs to this account too but is not among these records;
    // the one entry is the share just made through the client.
    ASSERT_EQ(records->list.size(), 1u);
    EXPECT_EQ(records->list[0].shareId, made->shareid);
    EXPECT_EQ(records->list[0].passwd, "ab12");
    EXPECT_EQ(records->list[0].fsIds, std::vector<std::int64_t>{fs_id});
    // Cancelling goes by the numeric shareid from the creation, not by the link. The listing is
    // then read again to see that the record is gone.
    auto cancelled = client.cancel_shares({"b1", "s1", "tok1"}, {made->shareid});
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->errno_code, 0);
    records = client.list_share_records({"b1", "s1"}, 100, 1);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->list.empty());

    // A refused creation is still a value, and the fields beside the errno are read as well: link
    // must be "x" although errno is -9.
    drive.script({.path = "/share/pset", .body = R"({"errno":-9,"link":"x"})"});
    auto refused = client.create_share_link({"b1", "s1", "tok1"}, {.fs_ids = {fs_id}, .period = 0, .pwd = "ab12"});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errno_code, -9);
    EXPECT_EQ(refused->link, "x");
    drive.script({.path = "/share/cancel", .body = ""});
    // An empty answer to a cancellation is reported as a parse failure, with the received body at
    // the end of the message. As nothing was received, the text stops right after " | body: ". The
    // middle, where the parser gives its position, is left unchecked.
    auto empty_cancel = client.cancel_shares({"b1", "s1", "tok1"}, {1});
    ASSERT_FALSE(empty_cancel);
    EXPECT_TRUE(empty_cancel.error().message.starts_with("解析取消分享响应失败: EOF while parsing a value"));
    EXPECT_TRUE(empty_cancel.error().message.ends_with(" | body: "));

    // The same empty answer to a creation has a message of its own and never shows the parser's
    // wording.
    drive.script({.path = "/share/pset", .body = ""});
    auto empty = client.create_share_link({"b1", "s1", "tok1"}, {.fs_ids = {fs_id}, .period = 0, .pwd = "ab12"});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "创建分享链接响应为空");
}

// The drive as captures show it: numbers as text, {} for empty lists, the
// key in the verify body only, no share_id or uk in the top-level listing
// (the share page has them), at most 100 entries a page.
TEST_F(ShareAccess, TheDriveAsSeenVerifiesListsAndTransfers) {
    // Has to come before the flow, since the shape of the answers decides whether the client needs
    // the share page for the ids.
    drive.set_answer_shapes(fakes::FakeAnswerShapes::as_seen());
    verify_list_and_transfer();
    // The share page was read a second time, with the key, for the identity
    // of the first page only; nothing else needed it.
    auto pages = drive.requests_to("/s/1AbC");
    // One read belongs to the verification and one to the first root listing. The flow's second
    // root page is empty, and its folder listing and transfer are given the ids, so a third read
    // would mean the client fetches the page needlessly.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].header("Cookie"), "BDUSS=b2; STOKEN=s2; BDCLND=" + key);
}

TEST_F(ShareAccess, AListingWithoutTheShareIdentityTakesItFromThePageOrFailsNamingIt) {
    auto sekey = verify();
    ASSERT_TRUE(sekey);
    // Read while the fake still answers by itself, to have a real id for the transfer near the end
    // that lacks only the uk.
    const auto share_id = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey})->share_id;
    // A listing that lacks at least one id, the share page that may supply it, and the ids or the
    // message that must result.
    struct Row {
        const char* name;
        std::string listing;
        std::string page;
        std::int64_t share_id = 0;  // 0: the listing fails
        std::int64_t uk = 0;
        // Names exactly the ids that neither source gave, so a share_id known from the listing is
        // not reported as missing.
        std::string failure = {};
    } rows[] = {
        {"both from the page, not the visitor's uk", R"({"errno":0,"list":{}})",
         R"(<script>locals.mset({"uk":2,"shareid":"77","share_uk":"1"});</script>)", 77, 1},
        {"script assignments", R"({"errno":"0","list":[]})",
         "<script>yunData.SHARE_ID = \"78\"; yunData.SHARE_UK = \"9\";</script>", 78, 9},
        {"only uk missing", R"({"errno":0,"share_id":"5","list":[]})", R"({"share_uk": 3})", 5, 3},
        {"the page has neither", R"({"errno":0,"list":[]})", "<html>请输入提取码</html>", 0, 0,
         "无法确定分享的 share_id 和 uk: 分享列表与分享页面均未给出"},
        {"the page names only the visitor", R"({"errno":0,"share_id":5,"list":[]})", R"({"uk":2})", 0, 0,
         "无法确定分享的 uk: 分享列表与分享页面均未给出"},
        {"zero is none", R"({"errno":0,"uk":1,"list":[]})", R"({"shareid":0})", 0, 0,
         "无法确定分享的 share_id: 分享列表与分享页面均未给出"},
    };
    // What the rows establish: an id in the listing is kept and the page fills only the gap, as
    // with share_id 5 from the listing and uk 3 from the page. A bare uk in the page is the
    // visitor's and is not taken for share_uk. Zero counts as absent, so shareid 0 in the page
    // leaves share_id unknown. Numbers may come as text, in JSON or in script assignments.
    for (const auto& row : rows) {
        drive.clear_requests();
        drive.script({.path = "/share/list", .body = row.listing});
        // Scripted ahead of the call because the client asks for the page within it, after seeing
        // the listing.
        drive.script({.path = "/s/1AbC", .body = row.page, .content_type = "text/html"});
        auto listing = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey});
        if (row.share_id != 0) {
            ASSERT_TRUE(listing) << row.name << ": " << listing.error().message;
            EXPECT_EQ(listing->share_id, row.share_id) << row.name;
            EXPECT_EQ(listing->uk, row.uk) << row.name;
        } else {
            ASSERT_FALSE(listing) << row.name;
            EXPECT_EQ(listing.error().message, row.failure) << row.name;
        }
    }
    // Drops whatever is still queued, so that apart from the one refusal scripted next, the calls
    // below get the fake's own answers.
    drive.clear_scripts();
    // A listing that names both, or refuses, costs no page.
    drive.clear_requests();
    // Serves the first of the two listings. The second gets the fake's normal answer with both
    // ids, so the pair covers the refused and the complete case.
    drive.script({.path = "/share/list", .errno_value = -9});
    ASSERT_TRUE(client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey}));
    ASSERT_TRUE(client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey}));
    EXPECT_TRUE(drive.requests_to("/s/1AbC").empty());
    // No transfer goes out for an unknown share.
    for (auto [id, uk, missing] : {std::tuple{std::int64_t{0}, std::int64_t{1}, "share_id"},
                                   std::tuple{share_id, std::int64_t{0}, "uk"}}) {
        // One id is zero in each round, and the message must name that one: {0, 1} gives share_id,
        // and the real id with uk 0 gives uk.
        auto transfer = client.transfer_share_files(
            {"b2", "s2", "tok2"},
            {.surl = "1AbC", .sekey = *sekey, .share_id = id, .sharer_uk = uk, .fs_ids = {1}, .save_path = "/save"});
        ASSERT_FALSE(transfer);
        EXPECT_EQ(transfer.error().message, fmt::format("无法转存: 分享的 {} 未知", missing));
    }
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty());
}

// A root of 250 entries served 100 a page against num=1000: each page that
// held entries is followed by the next, until an empty one.
TEST_F(ShareAccess, ARootServedInPagesSmallerThanAskedIsReadOnToAnEmptyPage) {
    for (int i = 0; i < 250; ++i) drive.add_file(1, fmt::format("/many/f{:03}.txt", i));
    std::vector<std::string> paths;
    for (int i = 0; i < 250; ++i) paths.push_back(fmt::format("/many/f{:03}.txt", i));
    // Has no code, so the listings below can leave out the key. Its 250 paths are top-level
    // entries of the share, which makes the root itself span several pages.
    drive.add_share({"1Many", "", 1, paths, "多"});
    drive.set_answer_shapes(fakes::FakeAnswerShapes::as_seen());
    std::vector<std::size_t> sizes;
    std::vector<bool> more;
    // Four pages for 250 entries: 100, 100, 50 and then the empty one that ends the reading.
    for (std::int32_t page = 1; page <= 4; ++page) {
        auto answer = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1Many", .page = page});
        ASSERT_TRUE(answer) << answer.error().message;
        sizes.push_back(answer->list.size());
        more.push_back(answer->page_full);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50, 0}));
    // The page of 50 still says true. The client asked for 1000 and got fewer each time, so a
    // short page proves nothing here and only an empty one ends the root.
    EXPECT_EQ(more, (std::vector<bool>{true, true, true, false}));
    // The request keeps asking for 1000 even after pages of 100. The '&' on both sides keeps a
    // longer number such as 10000 from matching.
    for (const auto& request : drive.requests_to("/share/list")) EXPECT_NE(request.query.find("&num=1000&"), std::string::npos);

    // A folder asked for 100, no more than the drive serves, ends at a short page;
    // so does any page whose answer says it has no more.
    drive.script({.path = "/share/list", .body = R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"path":"/a"}]})"});
    // The folder carries its ids, so the scripted listing may leave them out. One entry against
    // the 100 asked for is a short page, and for a folder that is the end.
    auto folder = client.list_share_files({"b2", "s2", "tok2"},
                                          {.surl = "1Many", .folder = file_api::ShareFolder{"/many", 1, 1}});
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->page_full);
    // By the root's own rule one entry would mean more to come, but has_more "0" overrides it. The
    // flag is read from text too.
    drive.script({.path = "/share/list",
                  .body = R"({"errno":0,"share_id":1,"uk":1,"has_more":"0","list":[{"fs_id":1,"server_filename":"a","isdir":0,"path":"/a"}]})"});
    auto told = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1Many"});
    ASSERT_TRUE(told);
    EXPECT_FALSE(told->page_full);
    // The reverse case: has_more "1" wins over an empty list, so page_full is true without
    // entries. A caller that loops on page_full must deal with an empty page itself.
    drive.script({.path = "/share/list", .body = R"({"errno":0,"has_more":"1","list":[]})"});
    auto claims = client.list_share_files({"b2", "s2", "tok2"},
                                          {.surl = "1Many", .folder = file_api::ShareFolder{"/many", 1, 1}});
    ASSERT_TRUE(claims);
    EXPECT_TRUE(claims->page_full) << "an empty page that claims more is the listing's to judge";
}

// Repeats the flow of the plain test below with the other answer shapes, so both must lead to the
// same records and copied files.
TEST_F(ShareAccess, FriendsAndGroupsAsTheDriveIsSeenToWriteThem) {
    drive.set_answer_shapes(fakes::FakeAnswerShapes::as_seen());
    browse_friends_and_groups();
}

TEST_F(ShareAccess, FriendsAndGroupsBrowseAndTransfer) { browse_friends_and_groups(); }

// A failed ASSERT leaves this method but not the test that called it, whose remaining checks still
// run. The steps depend on each other: the key opens the root, and the root gives the path and ids
// for the folder and the transfer.
void ShareAccess::verify_list_and_transfer() {
    auto sekey = verify();
    ASSERT_TRUE(sekey) << sekey.error().message;
    EXPECT_FALSE(sekey->empty());
    // Copied out for callers that compare it with the cookie of a recorded request.
    key = *sekey;

    auto root = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey});
    ASSERT_TRUE(root) << root.error().message;
    ASSERT_EQ(root->errno_code, 0);
    EXPECT_EQ(root->title, "资料");
    // The owner's uk, although the visitor with uk 2 is asking. Mixing them up would send the
    // wrong sharer in the transfer.
    EXPECT_EQ(root->uk, 1);
    EXPECT_GT(root->share_id, 0);
    ASSERT_EQ(root->list.size(), 1u);
    EXPECT_EQ(root->list[0].isdir, "1");
    // More was asked (1000) than the drive serves a page: a page with entries may be followed by more.
    EXPECT_TRUE(root->page_full);
    // The page after the last one is no error: it comes back with an empty list and page_full
    // false, which is how a reader of the root knows to stop.
    auto next = client.list_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC", .sekey = *sekey, .page = 2});
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_TRUE(next->list.empty());
    EXPECT_FALSE(next->page_full);

    auto sub = client.list_share_files({"b2", "s2", "tok2"},
                                       {.surl = "1AbC",
                                        .sekey = *sekey,
                                        .folder = file_api::ShareFolder{root->list[0].path, root->share_id, root->uk}});
    ASSERT_TRUE(sub) << sub.error().message;
    ASSERT_EQ(sub->errno_code, 0);
    // One level only: a.txt and the folder deep. The file b.txt inside deep is not counted.
    EXPECT_EQ(sub->list.size(), 2u);
    EXPECT_FALSE(sub->page_full) << "a folder is asked for no more than the drive serves";

    auto fs_id = std::stoll(root->list[0].fs_id);
    auto transfer = client.transfer_share_files({"b2", "s2", "tok2"}, {.surl = "1AbC",
                                                                       .sekey = *sekey,
                                                                       .share_id = root->share_id,
                                                                       .sharer_uk = root->uk,
                                                                       .fs_ids = {fs_id},
                                                                       .save_path = "/save"});
    ASSERT_TRUE(transfer) << transfer.error().message;
    EXPECT_EQ(transfer->errno_code, 0);
    // Zero means the copy was done within the call, so there is no task to poll before looking at
    // the tree.
    EXPECT_EQ(transfer->task_id, 0);
    EXPECT_TRUE(drive.entry(2, "/save/docs/deep/b.txt"));
}

// The visitor with uk 2 browses what uk 1 sent, first as a friend, then in group g9. Both messages
// share the same folder, so either path lists two entries. The order matters: what one answer
// returns addresses the next request.
void ShareAccess::browse_friends_and_groups() {
    drive.add_friend(2, 1, "老朋友");
    drive.add_friend_message({"m1", 1, 2, "", {"/shared/docs"}});
    drive.add_group(2, {"g9", "100", "群", {1, 2}});
    drive.add_group_message({"m2", 1, 0, "g9", {"/shared/docs"}});

    auto friends = client.list_friends({"b2", "s2"}, 0, 100);
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->records.size(), 1u);
    // The name of the account, not the "老朋友" given when the friend was added.
    EXPECT_EQ(friends->records[0].uname, "owner");
    auto sessions = client.list_friend_sessions({"b2", "s2"}, 1);
    ASSERT_TRUE(sessions) << sessions.error().message;
    ASSERT_EQ(sessions->records.list.size(), 1u);
    // A reference into sessions, which must outlive its use. at(0) throws on an empty file list,
    // so the test fails there instead of reading past the end.
    const auto& item = sessions->records.list[0].filelist.list.at(0);
    auto files = client.list_friend_share_files(
        {"b2", "s2"}, {.from_uk = 1, .to_uk = 2, .msg_id = "m1", .fs_id = item.fs_id, .page = 1, .num = 100});
    ASSERT_TRUE(files) << files.error().message;
    ASSERT_EQ(files->records.size(), 2u);
    // Takes one child of the shared folder, with its fs_id passed as text, unlike the integers of
    // a share transfer.
    auto moved = client.transfer_friend_files(
        {"b2", "s2", "tok2"},
        {.from_uk = 1, .to_uk = 2, .msg_id = "m1", .fs_ids = {files->records[0].fs_id}, .save_path = "/save"});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->errno_code, 0);

    auto groups = client.list_groups({"b2", "s2"}, 0, 100);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->count, 1);
    auto libraries = client.list_group_libraries({"b2", "s2"}, "g9", 50);
    ASSERT_TRUE(libraries);
    ASSERT_EQ(libraries->records.msg_list.size(), 1u);
    // The uk and msg_id of this message are needed twice, for the listing and for the transfer: a
    // group file is addressed by sender, message, group and file together.
    const auto& library = libraries->records.msg_list[0];
    auto group_files = client.list_group_share_files({"b2", "s2"}, {.from_uk = library.uk,
                                                                    .msg_id = library.msg_id,
                                                                    .gid = "g9",
                                                                    .fs_id = library.file_list.at(0).fs_id,
                                                                    .page = 1,
                                                                    .limit = 100});
    ASSERT_TRUE(group_files);
    EXPECT_EQ(group_files->records.size(), 2u);
    // Takes the shared folder itself, not a child of it as in the friend transfer, so the files
    // must end up under /save/docs.
    auto taken = client.transfer_group_files({"b2", "s2", "tok2"}, {.from_uk = library.uk,
                                                                    .msg_id = library.msg_id,
                                                                    .gid = "g9",
                                                                    .fs_ids = {library.file_list.at(0).fs_id},
                                                                    .save_path = "/save"});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->errno_code, 0);
    EXPECT_TRUE(drive.entry(2, "/save/docs/deep/b.txt"));

    // A page of HTML where JSON is due must give an error that names the operation and repeats the
    // received body at its end. The parser's details in between are not pinned.
    drive.script({.path = "/mbox/group/list", .body = "<html></html>"});
    auto html = client.list_groups({"b2", "s2"}, 0, 100);
    ASSERT_FALSE(html);
    EXPECT_TRUE(html.error().message.starts_with("解析群组列表失败: expected value"));
    EXPECT_TRUE(html.error().message.ends_with(" | body: <html></html>"));
}

}  // namespace
