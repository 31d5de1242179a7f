// The exact bytes every drive operation sends, against the fake over loopback.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"

using namespace vextral;
using file_api::FileApiClient;

namespace {

// Pins the wire form of the client's requests. A table row pairs a call with the method, target,
// body, Referer and User-Agent it must produce, and one test runs the rows against a recording
// fake drive and compares what arrived. Further tests cover what a single row cannot hold: the two
// requests of a share verification, the order of headers, and values with '&' in them that must
// not turn into extra parameters. The fixture gives a test its own fake, a client pointed at it
// and a frozen clock, so timestamps in targets repeat. Answers are mostly discarded, since the
// subject is what was sent.
struct Golden {
    std::string name;
    // Takes a const client, so an operation that stops being const no longer compiles here. The
    // row lambdas throw the result away with (void): a row passes on what reached the drive, even
    // when the fake refused the request.
    std::function<void(const FileApiClient&)> call;
    // Also picks the expected Content-Type: the form type for "POST", an empty string for anything
    // else.
    std::string method;
    // Path and query as one string, compared whole, so the order and the escaping of parameters
    // count too. The dir "/a b/中~*" must arrive as %2Fa%20b%2F%E4%B8%AD~%2A: slash and star
    // escaped, tilde kept.
    std::string target;
    std::string body;  // "" for a GET
    // A row that leaves this out demands an empty Referer, not merely an unchecked one. Rows are
    // filled by position, so one that sets user_agent has to write "" here first.
    std::string referer = {};
    std::string user_agent = std::string(FileApiClient::kUserAgent);
};

class RequestBytes : public ::testing::Test {
protected:
    // The strings come back in the expectations: b1 and s1 as BDUSS and STOKEN in the cookie, tok1
    // as bdstoken.
    RequestBytes() {
        drive.add_account({"b1", "s1", 1, "one", "tok1"});
        // One instant, written two ways by the client: the folder listing sends seconds as
        // t=1700000000.12, with the trailing zero of .120 gone, and the verification sends whole
        // milliseconds as t=1700000000120. Changing this number means changing both expectations.
        client.set_time_source([] { return std::int64_t{1'700'000'000'120}; });
    }
    // Must stay above the client: members are built in declaration order, and the client's
    // initializer asks the drive for its origin.
    fakes::FakeDrive drive;
    FileApiClient client{drive.origin()};
};

// The escaping is not uniform across operations, and the table holds each to its own form. The
// create body leaves block_list=[] bare while filelist is percent-escaped. A space is %20 in a
// path but '+' in the sessions cursor, where "a b*~" becomes a+b*%7E, while the share password
// "a~*" becomes a~%2A. Unifying the encoders would break rows here.
TEST_F(RequestBytes, EveryOperationSendsItsGoldenRequest) {
    // Calls given {b, s} must send no bdstoken parameter; those given {b, s, t} carry it, in the
    // target or, for the friend and group transfers, in the body.
    const std::string b = "b1", s = "s1", t = "tok1";
    // Keeps the full "1AbC", while the root listing's query sends shorturl=AbC without the leading
    // 1.
    const std::string referer = drive.origin() + "/s/1AbC";
    // Defaults and special cases worth knowing before editing a row: a root listing asks for
    // num=1000 and a folder listing for num=100; a folder without ids sends uk=0 and shareid=0; an
    // empty list goes out as %5B%5D instead of stopping the call. For copies, the ondup argument
    // "newcopy" replaces the item's own "overwrite", and a move item with nullopt sends no ondup
    // key.
    std::vector<Golden> rows = {
        {"list default", [&](auto& c) { (void)c.list_files({b, s}, {.dir = "/a b/中~*"}); }, "GET",
         "/api/list?dir=%2Fa%20b%2F%E4%B8%AD~%2A&order=time&desc=1&num=100&page=1", ""},
        {"list page", [&](auto& c) { (void)c.list_files({b, s}, {.dir = "/", .page = 3, .num = 1000}); }, "GET",
         "/api/list?dir=%2F&order=time&desc=1&num=1000&page=3", ""},
        {"create folder", [&](auto& c) { (void)c.create_folder({b, s, t}, "/a b"); }, "POST",
         "/api/create?a=commit&bdstoken=tok1&clienttype=0&app_id=250528&web=1", "path=%2Fa%20b&isdir=1&block_list=[]"},
        {"bdstoken", [&](auto& c) { (void)c.get_bdstoken({b, s}); }, "GET",
         "/api/gettemplatevariable?fields=%5B%22bdstoken%22%2C%22token%22%2C%22uk%22%2C%22isdocuser%22%2C%22servertime%22%5D",
         ""},
        {"delete", [&](auto& c) { (void)c.delete_files({b, s, t}, {"/a"}); }, "POST",
         "/api/filemanager?opera=delete&async=2&onnest=fail&bdstoken=tok1", "filelist=%5B%22%2Fa%22%5D"},
        {"delete none", [&](auto& c) { (void)c.delete_files({b, s, t}, {}); }, "POST",
         "/api/filemanager?opera=delete&async=2&onnest=fail&bdstoken=tok1", "filelist=%5B%5D"},
        {"rename one", [&](auto& c) { (void)c.rename_file({b, s, t}, "/a", "b"); }, "POST",
         "/api/filemanager?opera=rename&async=2&onnest=fail&bdstoken=tok1",
         "filelist=%5B%7B%22path%22%3A%22%2Fa%22%2C%22newname%22%3A%22b%22%7D%5D"},
        {"copy ondup override",
         [&](auto& c) { (void)c.copy_files({b, s, t}, {{"/a", "/b", "a", "overwrite"}}, std::string("newcopy")); }, "POST",
         "/api/filemanager?opera=copy&async=2&onnest=fail&bdstoken=tok1",
         "filelist=%5B%7B%22path%22%3A%22%2Fa%22%2C%22dest%22%3A%22%2Fb%22%2C%22newname%22%3A%22a%22%2C%22ondup%22%3A%"
         "22newcopy%22%7D%5D"},
        {"move keeps items", [&](auto& c) { (void)c.move_files({b, s, t}, {{"/a", "/b", "中", std::nullopt}}); }, "POST",
         "/api/filemanager?opera=move&async=2&onnest=fail&bdstoken=tok1",
         "filelist=%5B%7B%22path%22%3A%22%2Fa%22%2C%22dest%22%3A%22%2Fb%22%2C%22newname%22%3A%22%E4%B8%AD%22%7D%5D"},
        {"task", [&](auto& c) { (void)c.query_task_status({b, s}, -5); }, "GET", "/share/taskquery?taskid=-5", ""},
        {"share root", [&](auto& c) { (void)c.list_share_files({b, s, t}, {.surl = "1AbC"}); }, "GET",
         "/share/list?web=5&app_id=250528&desc=1&showempty=0&page=1&num=1000&order=time&shorturl=AbC&root=1&view_mode=1"
         "&channel=chunlei&bdstoken=tok1&clienttype=0",
         "", referer},
        {"share dir", [&](auto& c) { (void)c.list_share_files({b, s, t}, {.surl = "1AbC", .sekey = "k%2B", .folder = file_api::ShareFolder{"/中 x"}}); }, "GET",
         "/share/list?is_from_web=true&sekey=k%2B&uk=0&shareid=0&order=name&desc=0&showempty=0&view_mode=1&web=1&page=1"
         "&num=100&dir=%2F%E4%B8%AD%20x&t=1700000000.12&channel=chunlei&app_id=250528&bdstoken=tok1&clienttype=0",
         "", referer},
        {"share root, page 3",
         [&](auto& c) { (void)c.list_share_files({b, s, t}, {.surl = "1AbC", .page = 3}); },
         "GET",
         "/share/list?web=5&app_id=250528&desc=1&showempty=0&page=3&num=1000&order=time&shorturl=AbC&root=1&view_mode=1"
         "&channel=chunlei&bdstoken=tok1&clienttype=0",
         "", referer},
        {"share dir, page 2",
         [&](auto& c) { (void)c.list_share_files({b, s, t}, {.surl = "1AbC", .sekey = "k", .folder = file_api::ShareFolder{"/d", 7, 8}, .page = 2}); }, "GET",
         "/share/list?is_from_web=true&sekey=k&uk=8&shareid=7&order=name&desc=0&showempty=0&view_mode=1&web=1&page=2"
         "&num=100&dir=%2Fd&t=1700000000.12&channel=chunlei&app_id=250528&bdstoken=tok1&clienttype=0",
         "", referer},
        {"share transfer", [&](auto& c) { (void)c.transfer_share_files({b, s, t}, {.surl = "1AbC", .sekey = "k", .share_id = 5, .sharer_uk = 6, .fs_ids = {11, 22}, .save_path = "/a"}); },
         "POST",
         "/share/transfer?shareid=5&from=6&sekey=k&ondup=overwrite&async=1&channel=chunlei&web=1&app_id=250528"
         "&bdstoken=tok1&clienttype=0",
         "fsidlist=%5B11%2C22%5D&path=%2Fa", referer},
        {"share create", [&](auto& c) { (void)c.create_share_link({b, s, t}, {.fs_ids = {11, 22}, .period = 0, .pwd = "a~*"}); }, "POST",
         "/share/pset?channel=chunlei&bdstoken=tok1&clienttype=0&app_id=250528&web=1",
         "is_knowledge=0&public=0&period=0&pwd=a~%2A&eflag_disable=true&linkOrQrcode=link&channel_list=%5B%5D&schannel=4"
         "&fid_list=%5B11%2C22%5D",
         drive.origin() + "/disk/home"},
        {"share cancel", [&](auto& c) { (void)c.cancel_shares({b, s, t}, {}); }, "POST",
         "/share/cancel?channel=chunlei&bdstoken=tok1&clienttype=0&app_id=250528&web=1", "shareid_list=%5B%5D"},
        {"share records", [&](auto& c) { (void)c.list_share_records({b, s}, 100, 2); }, "GET",
         "/share/record?channel=chunlei&clienttype=0&app_id=250528&web=1&num=100&page=2&order=ctime&desc=1&is_batch=1",
         ""},
        {"friends", [&](auto& c) { (void)c.list_friends({b, s}, -1, 0); }, "GET",
         "/mbox/relation/getfollowlist?clienttype=0&app_id=250528&web=1&start=-1&limit=0", ""},
        {"sessions", [&](auto& c) { (void)c.list_friend_sessions({b, s}, -7); }, "POST",
         "/mbox/msg/sessioninfo?clienttype=0&app_id=250528&web=1", "type=2&to_uk=-7"},
        {"sessions cursor", [&](auto& c) { (void)c.list_friend_sessions({b, s}, 7, std::string("a b*~")); }, "POST",
         "/mbox/msg/sessioninfo?clienttype=0&app_id=250528&web=1", "type=2&to_uk=7&cursor=a+b*%7E"},
        {"friend files", [&](auto& c) { (void)c.list_friend_share_files({b, s}, {.from_uk = 1, .to_uk = 2, .msg_id = "33", .fs_id = "44", .page = 1, .num = 100}); }, "GET",
         "/mbox/msg/shareinfo?from_uk=1&msg_id=33&to_uk=2&type=1&num=100&page=1&fs_id=44", "", "",
         std::string(FileApiClient::kDesktopUserAgent)},
        {"groups", [&](auto& c) { (void)c.list_groups({b, s}, 0, 100); }, "GET",
         "/mbox/group/list?clienttype=0&app_id=250528&web=1&start=0&limit=100&type=0", ""},
        {"libraries", [&](auto& c) { (void)c.list_group_libraries({b, s}, "9", 50); }, "GET",
         "/mbox/group/listshare?clienttype=0&app_id=250528&web=1&type=2&gid=9&limit=50&desc=1", ""},
        {"group files", [&](auto& c) { (void)c.list_group_share_files({b, s}, {.from_uk = 1, .msg_id = "33", .gid = "9", .fs_id = "44", .page = 2, .limit = 100}); }, "GET",
         "/mbox/msg/shareinfo?from_uk=1&msg_id=33&type=2&page=2&fs_id=44&gid=9&limit=100&desc=1", "", "",
         std::string(FileApiClient::kDesktopUserAgent)},
        {"friend transfer", [&](auto& c) { (void)c.transfer_friend_files({b, s, t}, {.from_uk = 1, .to_uk = 2, .msg_id = "33", .fs_ids = {"11", "22"}, .save_path = "/a b/中"}); },
         "POST", "/mbox/msg/transfer",
         "from_uk=1&to_uk=2&msg_id=33&fs_ids=%5B%2211%22%2C%2222%22%5D&path=%2Fa%20b%2F%E4%B8%AD&ondup=overwrite&async=4"
         "&type=1&bdstoken=tok1"},
        {"group transfer",
         [&](auto& c) { (void)c.transfer_group_files({b, s, t}, {.from_uk = 1, .msg_id = "33", .gid = "9", .fs_ids = {"11"}, .save_path = "/a", .ondup = std::string("newcopy")}); },
         "POST", "/mbox/msg/transfer",
         "from_uk=1&msg_id=33&path=%2Fa&ondup=newcopy&async=4&fs_ids=%5B%2211%22%5D&type=2&gid=9&bdstoken=tok1"},
    };
    for (const auto& row : rows) {
        // Forgets the previous row's request, so that the count and index 0 below belong to this
        // row.
        drive.clear_requests();
        row.call(client);
        auto records = drive.requests();
        // Guards the index below and also catches an operation that starts to send a second
        // request. Being an ASSERT, it ends the whole test, so later rows stay unchecked.
        ASSERT_EQ(records.size(), 1u) << row.name;
        const auto& r = records[0];
        EXPECT_EQ(r.method, row.method) << row.name;
        EXPECT_EQ(r.target, row.target) << row.name;
        EXPECT_EQ(r.body, row.body) << row.name;
        // The pairs must share one Cookie header. Which pairs are expected depends on the row's
        // name: exactly "share dir" wants BDCLND=k%2B, other names starting with "share dir" and
        // "share transfer" want BDCLND=k, and the rest want no BDCLND. Renaming a row can
        // therefore change its expectation.
        EXPECT_EQ(r.header_count("Cookie"), 1u) << row.name;
        // The share key goes into the cookie byte for byte, as the drive set it.
        EXPECT_EQ(r.header("Cookie"), row.name.starts_with("share dir") || row.name == "share transfer"
                                          ? (row.name == "share dir" ? "BDUSS=b1; STOKEN=s1; BDCLND=k%2B"
                                                                     : "BDUSS=b1; STOKEN=s1; BDCLND=k")
                                          : "BDUSS=b1; STOKEN=s1")
            << row.name;
        EXPECT_EQ(r.header("Content-Type"), row.method == "POST" ? "application/x-www-form-urlencoded" : "") << row.name;
        EXPECT_EQ(r.header("Referer"), row.referer) << row.name;
        EXPECT_EQ(r.header("User-Agent"), row.user_agent) << row.name;
    }
}

// The fixture adds no share, so the outcome is ignored and the two requests alone are judged:
// first the page, then the code with that page as its Referer.
TEST_F(RequestBytes, VerifyOpensTheSharePageThenPostsTheCode) {
    (void)client.verify_share({"b1", "s1", "tok1"}, "1AbC", "a b");
    auto records = drive.requests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].method, "GET");
    EXPECT_EQ(records[0].target, "/s/1AbC");
    EXPECT_EQ(records[0].header("Referer"), "");
    EXPECT_EQ(records[1].method, "POST");
    // surl drops the leading 1 here as well, though the page path and the Referer keep it.
    EXPECT_EQ(records[1].target,
              "/share/verify?t=1700000000120&surl=AbC&channel=chunlei&web=1&app_id=250528&bdstoken=tok1&clienttype=0");
    // The code travels in the body, with its space as %20 and not '+'.
    EXPECT_EQ(records[1].body, "pwd=a%20b");
    EXPECT_EQ(records[1].header_count("Cookie"), 1u);
    EXPECT_EQ(records[1].header("Cookie"), "BDUSS=b1; STOKEN=s1");
    EXPECT_EQ(records[1].header("Referer"), drive.origin() + "/s/1AbC");
}

// The operation's own headers in the order sent; the HTTP client adds Host,
// Accept and User-Agent of its own.
std::vector<std::string> own_headers(const fakes::RecordedRequest& request) {
    std::vector<std::string> names;
    // Walks the headers in their recorded order and keeps repeats, so a doubled Cookie would show
    // up as two names. The match is case-sensitive: a header sent as "cookie" would be left out
    // and fail the comparison.
    for (const auto& [name, value] : request.headers) {
        if (name == "Cookie" || name == "Referer" || name == "Content-Type") names.push_back(name);
    }
    return names;
}

TEST_F(RequestBytes, ShareRequestsSendTheirHeadersInOrder) {
    using Names = std::vector<std::string>;
    (void)client.verify_share({"b1", "s1", "tok1"}, "1AbC", "abcd");
    (void)client.list_share_files({"b1", "s1", "tok1"}, {.surl = "1AbC", .sekey = "k%2B"});
    (void)client.list_share_files({"b1", "s1", "tok1"}, {.surl = "1AbC", .sekey = "k%2B", .folder = file_api::ShareFolder{"/d"}});
    (void)client.transfer_share_files({"b1", "s1", "tok1"}, {.surl = "1AbC", .sekey = "k%2B", .share_id = 5, .sharer_uk = 6, .fs_ids = {11}, .save_path = "/a"});
    auto records = drive.requests();
    // Four calls give five records, because the verification sends two: page, verify, root
    // listing, folder listing, transfer. The indices below rely on this count.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(own_headers(records[0]), (Names{"Cookie"}));
    // The two POSTs differ in order: the verification puts Referer before Content-Type, the
    // transfer puts it after.
    EXPECT_EQ(own_headers(records[1]), (Names{"Cookie", "Referer", "Content-Type"}));
    EXPECT_EQ(own_headers(records[2]), (Names{"Cookie", "Referer"}));
    EXPECT_EQ(own_headers(records[3]), (Names{"Cookie", "Referer"}));
    EXPECT_EQ(own_headers(records[4]), (Names{"Cookie", "Content-Type", "Referer"}));
    // Starts at 2 because the page and the verification go out before there is a key to send.
    for (std::size_t i = 2; i < records.size(); ++i) {
        EXPECT_EQ(records[i].header("Cookie"), "BDUSS=b1; STOKEN=s1; BDCLND=k%2B") << i;
    }
}

// An '&' or '=' in a value must be escaped, and so must a '%' that is already there: the msg_id
// "1&path=%2Fx" arrives as 1%26path%3D%252Fx, one value and not a second path.
TEST_F(RequestBytes, OutsideValuesCannotAddRequestKeys) {
    (void)client.transfer_friend_files({"b1", "s1", "t&x=1"}, {.from_uk = 1, .to_uk = 2, .msg_id = "1&path=%2Fx", .fs_ids = {"11"}, .save_path = "/a", .ondup = std::string("a&b")});
    auto body = drive.requests().at(0).body;
    EXPECT_EQ(body, "from_uk=1&to_uk=2&msg_id=1%26path%3D%252Fx&fs_ids=%5B%2211%22%5D&path=%2Fa&ondup=a%26b&async=4"
                    "&type=1&bdstoken=t%26x%3D1");
    // Needed for the emptiness check below, which would otherwise see the transfer just sent.
    drive.clear_requests();
    // The share key is the exception to escaping: it goes out as given, so k%2B stays k%2B. An '&'
    // in it would then start a new parameter, here a second uk, which is why such a key is refused
    // before anything is sent.
    auto refused = client.list_share_files({"b1", "s1", "t"}, {.surl = "1AbC", .sekey = "k&uk=9", .folder = file_api::ShareFolder{"/"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "分享密钥含有无效字符");
    EXPECT_TRUE(drive.requests().empty());
}

}  // namespace
