// The source commands of the sync-task form against the fake drive: the exact
// requests, the answers written back, and the share-key cache.
#include <gtest/gtest.h>

#include "app/drive_clients.h"
#include "baidu_sync/sync_db.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "support/command_caller.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace vextral;
using vextral::testing::Answer;
using vextral::testing::quoted;
using nlohmann::json;

namespace {

// Unix seconds at which the fake clock starts. A fixed start lets expiry times be compared
// exactly, down to the one-second edge of the key cache.
constexpr std::int64_t kStart = 1'715'738'400;

// Wires the commands to a fake drive, a database in a temporary folder and a fake clock. The test
// framework builds a new fixture for each test, so recorded requests, scripted answers and cached
// keys do not carry over between tests.
class SourceCommands : public ::testing::Test {
protected:
    // Account 11 is the caller and account 22 owns the content. The same folder reaches 11 through
    // a locked share, an open share, a friend message and a group message, so the listings can be
    // checked against the one file in it.
    SourceCommands() {
        drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
        drive.add_account({.bduss = "b2", .stoken = "s2", .uk = 22, .username = "bob", .bdstoken = "t2"});
        drive.add_folder(22, "/分享/剧集");
        drive.add_file(22, "/分享/剧集/第1集.mp4", 10, "md5one");
        drive.add_share({.surl = "1locked", .pwd = "ab12", .owner_uk = 22, .paths = {"/分享/剧集"}, .title = "剧集"});
        drive.add_share({.surl = "1open", .pwd = "", .owner_uk = 22, .paths = {"/分享/剧集"}});
        drive.add_friend(11, 22, "老友");
        drive.add_friend_message({.msg_id = "m1", .from_uk = 22, .to_uk = 11, .paths = {"/分享/剧集"}});
        drive.add_group(11, {.gid = "g1", .gnum = "100", .name = "资源群", .members = {11, 22}});
        drive.add_group_message({.msg_id = "gm1", .from_uk = 22, .gid = "g1", .paths = {"/分享/剧集"}});

        // The INSERT at the end of the constructor needs the baidu_accounts table, so the database
        // is initialised first.
        EXPECT_TRUE(db::init_db(dir.path()));
        auto& services = caller.services();
        // The services and the sync store share one clock. With two, advancing the test's clock
        // would not age the cached keys in step with the command that judges them.
        services.clock = clock;
        services.sync_db = baidu_sync::BaiduSyncDb::open(dir.path(), clock).value();
        // The origin is set before the clients are installed, so that they are built with settings
        // that already point at the fake drive.
        services.settings.drive_origin = drive.origin();
        app::install_drive_clients(services);
        // Account 11 gets a row holding the same cookies that account() sends, and 22 gets none.
        // The cached-key command accepts the first pairing and refuses accountUk 22 with these
        // cookies.
        auto raw = db::connection::open_db(dir / db::kDatabaseFileName).value();
        EXPECT_TRUE(raw.exec("INSERT INTO baidu_accounts (uk, username, bduss, stoken, last_login_at, created_at, "
                             "updated_at) VALUES (11, 'alice', 'b1', 's1', 1, 1, 1)"));
    }

    // The argument is taken by value, so adding the cookies leaves the caller's object alone. A
    // bduss or stoken already in it is overwritten.
    static json account(json more = json::object()) {
        more["bduss"] = "b1";
        more["stoken"] = "s1";
        return more;
    }

    // The uk is the account the caller claims to be. Passing 22 while the cookies stay those of 11
    // produces the mismatch case.
    json share_key_args(const std::string& surl, const std::string& pwd, std::int64_t uk = 11) {
        return account({{"bdstoken", "t1"}, {"surl", surl}, {"pwd", pwd}, {"accountUk", uk}});
    }

    // Members are destroyed in reverse order: the caller goes first, while the clock, the folder
    // and the drive that its services were given still exist. Keep it last.
    fakes::FakeDrive drive;
    vextral::testing::TempDir dir;
    std::shared_ptr<runtime::FakeClock> clock = std::make_shared<runtime::FakeClock>(kStart);
    vextral::testing::CommandCaller caller;
};

TEST_F(SourceCommands, FriendsAndSessions) {
    // The type is left to auto because the expected text depends on key order. A plain
    // nlohmann::json sorts its keys and would put has_more before records.
    auto friends = caller.result("list_baidu_friends", account({{"start", 0}, {"limit", 20}}));
    EXPECT_EQ(friends.dump(),
              R"({"errno":0,"records":[{"uk":22,"uname":"bob","remark":"老友","isFriend":1,)"
              R"("avatar_url":"https://avatar.example/22","nick_name":null}],"has_more":0})");
    auto request = drive.requests_to("/mbox/relation/getfollowlist").back();
    EXPECT_EQ(request.query, "clienttype=0&app_id=250528&web=1&start=0&limit=20");
    EXPECT_EQ(request.header("Cookie"), "BDUSS=b1; STOKEN=s1");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
    EXPECT_EQ(request.header_count("Referer"), 0u);

    // A negative start is sent as it stands: the command checks the argument's type, not its
    // range.
    caller.call("list_baidu_friends", account({{"start", -1}, {"limit", 5}}));
    EXPECT_EQ(drive.requests_to("/mbox/relation/getfollowlist").back().query,
              "clienttype=0&app_id=250528&web=1&start=-1&limit=5");

    vextral::testing::LogCapture logs;
    // A scripted answer serves one request, after which the fake drive answers by itself again. An
    // error number from the drive does not fail the command: the answer stays ok, carries the
    // errno and fills in an empty record list, so callers have to look at errno.
    drive.script({.path = "/mbox/relation/getfollowlist", .errno_value = -6});
    EXPECT_EQ(caller.call("list_baidu_friends", account({{"start", 0}, {"limit", 20}})),
              (Answer{true, R"({"errno":-6,"records":[],"has_more":0})"}));
    auto text = logs.text();
    EXPECT_NE(text.find("[ERROR] 获取好友列表失败: url="), std::string::npos) << text;
    EXPECT_EQ(text.find("b1"), std::string::npos);  // no cookie reaches the log

    auto sessions = caller.result("list_baidu_friend_sessions", account({{"toUk", 22}}));
    EXPECT_EQ(sessions["records"]["list"][0]["msg_id"], "m1");
    // The id is handed out as a string, and the file listing commands take fsId as a string too,
    // so a caller can pass it back unchanged.
    EXPECT_EQ(sessions["records"]["list"][0]["filelist"]["list"][0]["fs_id"].type(), json::value_t::string);
    // The recipient is not range-checked either. The common parameters stay in the URL, while type
    // and to_uk travel in the form body.
    caller.call("list_baidu_friend_sessions", account({{"toUk", -5}}));
    auto post = drive.requests_to("/mbox/msg/sessioninfo").back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.query, "clienttype=0&app_id=250528&web=1");
    EXPECT_EQ(post.body, "type=2&to_uk=-5");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");

    // A reply without records still yields the full shape, with an empty list, has_more 0 and an
    // empty cursor, so callers need no check for a missing key.
    drive.script({.path = "/mbox/msg/sessioninfo", .body = R"({"errno":0})"});
    EXPECT_EQ(caller.call("list_baidu_friend_sessions", account({{"toUk", 22}})),
              (Answer{true, R"({"errno":0,"records":{"list":[],"has_more":0,"cursor":""}})"}));
    // The name has no default, unlike the lists above, so its absence fails the whole answer.
    // Column 30 is the brace that closes the record: the text up to the opening bracket takes 22
    // characters and {"uk":1} takes 8 more.
    drive.script({.path = "/mbox/relation/getfollowlist", .body = R"({"errno":0,"records":[{"uk":1}]})"});
    auto missing_name = caller.call("list_baidu_friends", account({{"start", 0}, {"limit", 20}}));
    EXPECT_EQ(missing_name, (Answer{false, quoted(R"(解析好友列表失败: missing field `uname` at line 1 column 30 | body: {"errno":0,"records":[{"uk":1}]})")}));
}

TEST_F(SourceCommands, GroupsLibrariesAndGroupFiles) {
    auto groups = caller.result("list_baidu_groups", account({{"start", 0}, {"limit", 20}}));
    EXPECT_EQ(groups["count"], 1);
    EXPECT_EQ(groups["records"][0]["name"], "资源群");
    EXPECT_EQ(drive.requests_to("/mbox/group/list").back().query,
              "clienttype=0&app_id=250528&web=1&start=0&limit=20&type=0");
    // The reply has no count, and the command answers 0 instead of failing.
    drive.script({.path = "/mbox/group/list", .body = R"({"errno":0,"records":[]})"});
    EXPECT_EQ(caller.call("list_baidu_groups", account({{"start", 0}, {"limit", 20}})),
              (Answer{true, R"({"errno":0,"records":[],"count":0})"}));
    // The HTTP status does not show up in the error. The command tries to parse the page as JSON,
    // fails on its first character, and appends the body so that the cause can be read from the
    // message.
    drive.script({.path = "/mbox/group/list", .status = 502, .body = "<html>bad gateway</html>",
                  .content_type = "text/html"});
    EXPECT_EQ(caller.call("list_baidu_groups", account({{"start", 0}, {"limit", 20}})),
              (Answer{false, quoted("解析群组列表失败: expected value at line 1 column 0 | body: <html>bad gateway</html>")}));

    auto libraries = caller.result("list_baidu_group_libraries", account({{"gid", "g1"}, {"limit", 50}}));
    auto library = libraries["records"]["msg_list"][0];
    EXPECT_EQ(library["msg_id"], "gm1");
    // The same arguments must give the same URL and a second request: the listing is not cached,
    // and nothing that varies per call, such as a timestamp, is added to the query.
    caller.call("list_baidu_group_libraries", account({{"gid", "g1"}, {"limit", 50}}));
    auto calls = drive.requests_to("/mbox/group/listshare");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, calls[1].target);
    EXPECT_EQ(calls[0].query, "clienttype=0&app_id=250528&web=1&type=2&gid=g1&limit=50&desc=1");
    drive.script({.path = "/mbox/group/listshare", .body = R"({"errno":0})"});
    EXPECT_EQ(caller.call("list_baidu_group_libraries", account({{"gid", "g1"}, {"limit", 50}})),
              (Answer{true, R"({"errno":0,"records":{"msg_count":0,"msg_list":[]},"has_more":0})"}));

    vextral::testing::LogCapture logs;
    auto folder = library["file_list"][0];
    auto files = caller.result("list_baidu_group_files_cmd",
                               account({{"num", 100}, {"page", 1}, {"fsId", folder["fs_id"]}, {"msgId", "gm1"},
                                        {"gid", "g1"}, {"fromUk", 22}}));
    EXPECT_EQ(files["records"][0]["server_filename"], "第1集.mp4");
    auto request = drive.requests_to("/mbox/msg/shareinfo").back();
    EXPECT_EQ(request.query, "from_uk=22&msg_id=gm1&type=2&page=1&fs_id=" + folder["fs_id"].get<std::string>() +
                                 "&gid=g1&limit=100&desc=1");
    // This listing sends a longer User-Agent than the friend list does, so the two cannot share
    // one constant.
    EXPECT_EQ(request.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/91.0.4472.124 "
              "Safari/537.36");
    EXPECT_NE(logs.text().find("Webui命令: list_baidu_group_files_cmd, gid=g1, msg_id=gm1, fs_id="), std::string::npos);

    // Numbers and strings are accepted for each other and normalised: fs_id 123 becomes "123",
    // isdir "1" becomes 1 and size "5" becomes 5. A missing path turns into an empty string and a
    // missing md5 into null.
    drive.script({.path = "/mbox/msg/shareinfo",
                  .body = R"({"errno":0,"records":[{"fs_id":123,"isdir":"1","size":"5","server_filename":"a"}]})"});
    auto lenient = caller.result("list_baidu_group_files_cmd", account({{"num", 100}, {"page", 1}, {"fsId", "1"},
                                                                         {"msgId", "gm1"}, {"gid", "g1"}, {"fromUk", 22}}));
    EXPECT_EQ(lenient["records"][0].dump(),
              R"({"fs_id":"123","server_filename":"a","isdir":1,"path":"","md5":null,"size":5})");
}

TEST_F(SourceCommands, MistypedArgumentsSendNothing) {
    // Drops whatever was recorded before this point, so the final check covers just the calls made
    // here.
    drive.clear_requests();
    // The null entry stands for a missing argument: the loop leaves start out instead of sending
    // null.
    for (const json& start : {json(1.5), json("0"), json()}) {
        auto args = account({{"limit", 20}});
        if (!start.is_null()) args["start"] = start;
        auto answer = caller.call("list_baidu_friends", args);
        EXPECT_FALSE(answer.ok);
        // Errors are returned as a JSON string, hence the leading quote. The prefix alone is
        // compared because the reason differs among the three cases.
        EXPECT_TRUE(answer.json.starts_with(R"("invalid args `start` for command `list_baidu_friends`: )")) << answer.json;
    }
    // Arguments are stricter than replies: a numeric fs_id from the drive is converted, but a
    // numeric fsId from the caller is refused before a request goes out.
    auto fs_id_number = caller.call("list_baidu_friend_files_cmd",
                                    account({{"fromUk", 22}, {"toUk", 11}, {"msgId", "m1"}, {"fsId", 5}, {"page", 1},
                                             {"num", 100}}));
    EXPECT_EQ(fs_id_number, (Answer{false, quoted("invalid args `fsId` for command `list_baidu_friend_files_cmd`: "
                                                  "invalid type: integer `5`, expected a string")}));
    EXPECT_TRUE(drive.requests().empty());
}

TEST_F(SourceCommands, ShareKeysComeFromTheCacheWhileFresh) {
    vextral::testing::LogCapture logs;
    // The cookies belong to account 11, so claiming 22 is refused before the drive is asked.
    // Otherwise a key could be stored under the wrong account.
    EXPECT_EQ(caller.call("get_baidu_share_sekey_cached", share_key_args("1locked", "ab12", 22)),
              (Answer{false, quoted("账户与 Cookie 不匹配")}));
    EXPECT_TRUE(drive.requests_to("/share/verify").empty());

    auto key = caller.result("get_baidu_share_sekey_cached", share_key_args("1locked", "ab12")).get<std::string>();
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(drive.requests_to("/share/verify").size(), 1u);
    auto& store = *caller.services().sync_db;
    // A new key is stored for 30 days, 2,592,000 seconds, counted from the clock's current time.
    EXPECT_EQ(store.get_share_sekey(11, "1locked", "ab12").value()->expires_at, kStart + 2'592'000);
    EXPECT_NE(logs.text().find("[sekey未缓存] uk=11, surl=1locked, 首次从API获取 (前端表单)"), std::string::npos);
    EXPECT_EQ(logs.text().find(key), std::string::npos);  // the key never reaches the log

    // 259,201 seconds left: reused without a request; 259,200: verified again.
    clock->advance(std::chrono::seconds(2'592'000 - 259'201));
    // The limit is three days, 259,200 seconds, and is exclusive: a key needs more than that left
    // to be reused. One second later exactly 259,200 remain and the next call goes to the drive.
    EXPECT_EQ(caller.result("get_baidu_share_sekey_cached", share_key_args("1locked", "ab12")), key);
    EXPECT_EQ(drive.requests_to("/share/verify").size(), 1u);
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(caller.result("get_baidu_share_sekey_cached", share_key_args("1locked", "ab12")), key);
    EXPECT_EQ(drive.requests_to("/share/verify").size(), 2u);

    // A failed verification fails the command and leaves the row alone.
    ASSERT_TRUE(store.save_share_sekey(11, "1locked", "zz99", "old", clock->unix_seconds() + 86'400));
    // The row has one day left, which is below the three-day limit, so the command must verify
    // instead of answering "old". The drive then rejects zz99, since the share's code is ab12.
    auto refused = caller.call("get_baidu_share_sekey_cached", share_key_args("1locked", "zz99"));
    EXPECT_EQ(refused, (Answer{false, quoted("获取分享 sekey 失败: 提取码错误")}));
    EXPECT_EQ(store.get_share_sekey(11, "1locked", "zz99").value()->sekey, "old");

    // A public share's empty key is cached and answered from the cache.
    drive.script({.path = "/share/verify", .body = R"({"errno":0,"err_msg":"","request_id":1})"});
    // The scripted reply carries no key, which counts as success with an empty one. The cache must
    // tell an empty key from a missing row, or an open share would be verified again on each call.
    EXPECT_EQ(caller.call("get_baidu_share_sekey_cached", share_key_args("1open", "")), (Answer{true, R"("")"}));
    auto verifies = drive.requests_to("/share/verify").size();
    EXPECT_EQ(caller.call("get_baidu_share_sekey_cached", share_key_args("1open", "")), (Answer{true, R"("")"}));
    EXPECT_EQ(drive.requests_to("/share/verify").size(), verifies);

    // This command takes no accountUk and bypasses the cache: it sends a request although the key
    // for the same share and code was renewed above.
    EXPECT_EQ(caller.result("list_baidu_share_sekey", account({{"bdstoken", "t1"}, {"surl", "1locked"}, {"pwd", "ab12"}})),
              key);
    EXPECT_EQ(drive.requests_to("/share/verify").size(), verifies + 1);
}

TEST_F(SourceCommands, ShareAndFriendFolderListings) {
    auto key = caller.result("list_baidu_share_sekey", account({{"bdstoken", "t1"}, {"surl", "1locked"}, {"pwd", "ab12"}}));
    auto share = account({{"bdstoken", "t1"}, {"sekey", key}, {"surl", "1locked"}});
    auto root = caller.result("list_baidu_share_files", share);
    // Iteration follows the order in which the answer was written, so this pins the key order as
    // well as the set of keys.
    std::vector<std::string> keys;
    for (const auto& [k, v] : root.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"errno", "share_id", "uk", "title", "list"}));
    EXPECT_EQ(root["uk"], 22);
    // Share listings keep isdir as a string, whereas the group file listing turns it into a
    // number.
    EXPECT_EQ(root["list"][0]["isdir"], "1");

    auto with_ids = share;
    // Supplying the ids with a null dir still lists the root: null is treated like a missing dir,
    // and root=1 is sent.
    with_ids["shareid"] = root["share_id"];
    with_ids["uk"] = 22;
    with_ids["dir"] = nullptr;
    EXPECT_EQ(caller.result("list_baidu_share_files", with_ids)["list"][0]["path"], root["list"][0]["path"]);
    EXPECT_TRUE(drive.requests_to("/share/list").back().query.find("root=1") != std::string::npos);

    auto below = share;
    // With a dir but no ids, both are sent as 0 and the command does not refuse the call.
    below["dir"] = "/分享/剧集";
    caller.call("list_baidu_share_files", below);
    auto query = drive.requests_to("/share/list").back().query;
    EXPECT_NE(query.find("&uk=0&shareid=0&"), std::string::npos) << query;

    // The folder id comes from the session listing, so this also shows that an id from one command
    // is accepted by the next.
    auto message_folder = caller.result("list_baidu_friend_sessions", account({{"toUk", 22}}))["records"]["list"][0]
                                        ["filelist"]["list"][0]["fs_id"];
    auto files = caller.result("list_baidu_friend_files_cmd", account({{"fromUk", 22}, {"toUk", 11}, {"msgId", "m1"},
                                                                        {"fsId", message_folder}, {"page", 1},
                                                                        {"num", 100}}));
    EXPECT_EQ(files["records"][0]["server_filename"], "第1集.mp4");
    EXPECT_EQ(files["has_more"], 0);
}

}  // namespace
