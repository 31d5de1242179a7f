/*
 * Runs the file commands by name against an in-process fake drive and checks both ends: the JSON
 * the caller gets back and the requests the drive recorded. The fixture seeds one account and one
 * file, and points the command services at the fake before the drive clients are installed. Tests
 * then script odd replies for a path, call a command, and read the drive's request log or its
 * stored entries. An answer pairs an ok flag with JSON text, so a drive errno can be a normal
 * result while a failure is a quoted sentence.
 */
#include <gtest/gtest.h>

#include "app/drive_clients.h"
#include "fakes/fake_drive.h"
#include "support/command_caller.h"

using namespace vextral;
using vextral::testing::Answer;
using vextral::testing::quoted;

namespace {

class FileCommands : public ::testing::Test {
protected:
    // The fake's origin is in the settings before the clients are installed, so whatever the
    // install reads there already points at the fake.
    FileCommands() {
        drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
        drive.add_file(11, "/docs/a.txt", 5);
        caller.services().settings.drive_origin = drive.origin();
        app::install_drive_clients(caller.services());
    }

    // Adds the seeded account's credentials to a command's own arguments. It works on a copy, and
    // a bduss or stoken already in it would be overwritten.
    static nlohmann::json account(nlohmann::json more = nlohmann::json::object()) {
        more["bduss"] = "b1";
        more["stoken"] = "s1";
        return more;
    }

    // Declared before caller, so it is destroyed after it: the server outlives the services that
    // were pointed at it.
    fakes::FakeDrive drive;
    vextral::testing::CommandCaller caller;
};

TEST_F(FileCommands, ListingAsksForTheNewestHundredAndAnswersTheDrivesRecord) {
    auto listing = caller.result("list_files", account({{"dir", "/docs"}}));
    ASSERT_EQ(listing["list"].size(), 1u);
    EXPECT_EQ(listing.begin().key(), "errno");
    EXPECT_EQ(listing["list"][0]["path"], "/docs/a.txt");
    // Keys are collected in iteration order. The expected order is not alphabetical (size comes
    // before path), so this also pins that the result keeps the order it was written in.
    std::vector<std::string> keys;
    for (const auto& [key, value] : listing["list"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"fs_id", "server_filename", "isdir", "size", "path", "server_mtime", "md5",
                                              "category"}));
    // No page or num was passed, so these are the defaults: 100 entries, page 1.
    EXPECT_EQ(drive.requests_to("/api/list").back().query, "dir=%2Fdocs&order=time&desc=1&num=100&page=1");

    caller.result("list_files", account({{"dir", "/"}, {"page", 3}, {"num", 1000}}));
    EXPECT_EQ(drive.requests_to("/api/list").back().query, "dir=%2F&order=time&desc=1&num=1000&page=3");
}

TEST_F(FileCommands, DriveErrnosAreResultsNotErrors) {
    drive.script({.path = "/api/list", .errno_value = -6});
    EXPECT_EQ(caller.call("list_files", account({{"dir", "/"}})), (Answer{true, R"({"errno":-6,"list":[]})"}));

    // The scripted reply has no taskid, yet the answer carries one as 0 between errno and info.
    drive.script({.path = "/api/filemanager", .body = R"({"errno":12,"info":[{"errno":-8,"path":"/docs/a.txt"}]})"});
    auto moved = caller.call("move_files", account({{"bdstoken", "t1"},
                                                    {"fileList", {{{"path", "/docs/a.txt"}, {"dest", "/"}, {"newname", "a.txt"}}}}}));
    EXPECT_EQ(moved, (Answer{true, R"({"errno":12,"taskid":0,"info":[{"errno":-8,"path":"/docs/a.txt"}]})"}));
}

TEST_F(FileCommands, FailuresCarryTheCommandsOwnPrefix) {
    // Of the three failed items only those with errno -10 are named, so /b with -8 is left out.
    // The paths come from the reply: the request itself holds just /a.
    drive.script({.path = "/api/filemanager",
                  .body = R"({"errno":12,"info":[{"errno":-10,"path":"/a"},{"errno":-8,"path":"/b"},{"errno":-10,"path":"/c"}]})"});
    auto copied = caller.call("copy_files", account({{"bdstoken", "t1"},
                                                     {"fileList", {{{"path", "/a"}, {"dest", "/x"}, {"newname", "a"}}}}}));
    EXPECT_EQ(copied, (Answer{false, quoted(R"(复制文件失败: 网盘空间不足，无法复制: ["/a", "/c"])")}));

    // A body that is not JSON has no errno to pass on, so it becomes an error. Only its prefix is
    // pinned.
    drive.script({.path = "/share/taskquery", .body = "<html>busy</html>", .content_type = "text/html"});
    auto status = caller.call("query_task_status", account({{"taskid", 7}}));
    EXPECT_FALSE(status.ok);
    EXPECT_TRUE(nlohmann::json::parse(status.json).get<std::string>().starts_with("查询任务状态失败: ")) << status.json;
}

TEST_F(FileCommands, WritesReachTheDriveWithTheirItems) {
    auto bdstoken = caller.result("get_bdstoken", account());
    EXPECT_EQ(bdstoken, "t1");

    auto created = caller.result("create_folder", account({{"bdstoken", "t1"}, {"path", "/new"}}));
    EXPECT_EQ(created["errno"], 0);
    ASSERT_TRUE(drive.entry(11, "/new"));

    auto renamed = caller.result("rename_file", account({{"bdstoken", "t1"}, {"path", "/docs/a.txt"}, {"newname", "b.txt"}}));
    EXPECT_EQ(renamed["errno"], 0);
    // Decoded, the form body is filelist=[{"path":"/docs/a.txt","newname":"b.txt"}], with path
    // ahead of newname.
    EXPECT_EQ(drive.requests_to("/api/filemanager").back().body,
              "filelist=%5B%7B%22path%22%3A%22%2Fdocs%2Fa.txt%22%2C%22newname%22%3A%22b.txt%22%7D%5D");

    // An empty list is not short-circuited: the request still goes out, carrying [].
    caller.result("delete_files", account({{"bdstoken", "t1"}, {"fileList", nlohmann::json::array()}}));
    EXPECT_EQ(drive.requests_to("/api/filemanager").back().body, "filelist=%5B%5D");

    auto task = caller.result("query_task_status", account({{"taskid", renamed["taskid"]}}));
    EXPECT_EQ(task.begin().key(), "errno");
    EXPECT_TRUE(task.contains("status"));
}

// The drive does the write, then the connection drops before its answer: the
// command neither claims a failure nor sends it again, and says exactly that.
TEST_F(FileCommands, AWriteWhoseAnswerWasLostAnswersThatNobodyCanTell) {
    // This is the whole answer, without the per-command prefix that other failures carry.
    const auto sentence = quoted("提交后未收到应答，无法确认网盘是否已完成");
    struct Case {
        const char* command;
        const char* path;
        nlohmann::json args;
    } cases[] = {
        {"delete_files", "/api/filemanager", account({{"bdstoken", "t1"}, {"fileList", {"/docs/a.txt"}}})},
        {"create_folder", "/api/create", account({{"bdstoken", "t1"}, {"path", "/made"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        drive.clear_requests();
        // The drop applies once, so a resend would get through and show as a second request in the
        // count below.
        drive.script({.path = c.path, .times = 1, .drop_after_acting = true});
        EXPECT_EQ(caller.call(c.command, c.args), (Answer{false, sentence}));
        EXPECT_EQ(drive.requests_to(c.path).size(), 1u) << "went out once";
    }
    // These two checks prove the fake acted before dropping; without them a drop ahead of the
    // write would pass as well.
    EXPECT_FALSE(drive.entry(11, "/docs/a.txt")) << "the drive did delete it";
    EXPECT_TRUE(drive.entry(11, "/made"));
}

TEST_F(FileCommands, IllTypedArgumentsAreRefusedBeforeAnyRequest) {
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string reason;
    };
    // 4294967296 is 2^32, too large for the i32 page but still an integer, so the complaint is
    // about its value and not its type. num is read as i64.
    const std::vector<Case> cases = {
        {"query_task_status", account({{"taskid", 1.5}}), "invalid type: floating point `1.5`, expected i64"},
        {"query_task_status", account({{"taskid", "123"}}), "invalid type: string \"123\", expected i64"},
        {"list_files", account({{"dir", "/"}, {"page", 4294967296}}), "invalid value: integer `4294967296`, expected i32"},
        {"list_files", account({{"dir", "/"}, {"num", "100"}}), "invalid type: string \"100\", expected i64"},
        {"copy_files", account({{"bdstoken", "t1"}, {"fileList", {{{"path", "/a"}}}}}), "missing field `dest`"},
        {"delete_files", account({{"bdstoken", "t1"}, {"fileList", {1}}}), "invalid type"},
    };
    for (const auto& c : cases) {
        auto answer = caller.call(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command;
        auto text = nlohmann::json::parse(answer.json).get<std::string>();
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.command << ": " << text;
    }
    // Checked once after the loop: a request sent by any of the cases would still be in the log.
    EXPECT_TRUE(drive.requests().empty());
}

}  // namespace
