// Listing, folders, the file manager and its tasks against the fake drive.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"

using namespace vextral;
using namespace std::chrono_literals;
using file_api::DriveError;
using file_api::FileApiClient;

namespace {

// Each test gets its own fake drive with two accounts and a client pointed at it, so scripted
// answers, files, tasks and recorded requests of one test never show up in another.
class FileOperations : public ::testing::Test {
protected:
    // The values tie the tests together: {"b1", "s1"} or {"b1", "s1", "tok1"} signs a call in as
    // the first account, and the number 1 picks the same account's tree in add_file, add_folder
    // and entry.
    FileOperations() {
        drive.add_account({"b1", "s1", 1, "one", "tok1"});
        drive.add_account({"b2", "s2", 2, "two", "tok2"});
    }

    // Polls the task until it ends (the fake ends it after a set number of queries).
    file_api::TaskStatusResponse wait_task(std::int64_t taskid) {
        // The bound turns a task that stays unfinished into a failure instead of an endless loop.
        // Twenty is ample, since the tests ask the fake for two running queries at the most.
        for (int i = 0; i < 20; ++i) {
            auto status = client.query_task_status({"b1", "s1"}, taskid);
            EXPECT_TRUE(status) << status.error().message;
            // A failed query has been recorded by the EXPECT above, and the default response
            // returned for it then fails the caller's check of the status as well. The optional
            // value is dereferenced only when there is one.
            if (!status || status->is_finished()) return status ? *status : file_api::TaskStatusResponse{};
        }
        // ADD_FAILURE is used because a fatal ASSERT needs a function returning void, and this one
        // returns the response.
        ADD_FAILURE() << "task never ended";
        return {};
    }

    // Must stay declared before the client: members are built in order of declaration and the
    // client's initializer calls drive.origin(). The reverse order of destruction also ends the
    // client before the drive.
    fakes::FakeDrive drive;
    FileApiClient client{drive.origin()};
};

TEST_F(FileOperations, ListingPagesAndTellsAFullPage) {
    // Five files and one folder make six entries. With num = 4 the first page is full and the
    // second holds the remaining two, which is what page_full has to tell apart.
    for (int i = 0; i < 5; ++i) drive.add_file(1, "/docs/f" + std::to_string(i) + ".txt", 10 + i);
    drive.add_folder(1, "/docs/sub");
    auto page = client.list_files({"b1", "s1"}, {.dir = "/docs", .page = 1, .num = 4});
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->errno_code, 0);
    ASSERT_EQ(page->list.size(), 4u);
    EXPECT_TRUE(page->page_full);
    EXPECT_EQ(page->list[0].path, "/docs/sub");  // newest first
    EXPECT_EQ(page->list[0].isdir, 1);
    EXPECT_EQ(page->list[0].md5, "");
    auto rest = client.list_files({"b1", "s1"}, {.dir = "/docs", .page = 2, .num = 4});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->list.size(), 2u);
    EXPECT_FALSE(rest->page_full);

    // A missing folder is no DriveError: the call succeeds and the drive's -9 sits in errno_code,
    // so a caller who looks at the result alone would take it for an empty folder.
    auto missing = client.list_files({"b1", "s1"}, {.dir = "/nope"});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errno_code, -9);
    EXPECT_TRUE(missing->list.empty());
}

TEST_F(FileOperations, FolderCreationAnswersMinus12ForAnExistingFolder) {
    auto made = client.create_folder({"b1", "s1", "tok1"}, "/新 建");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->errno_code, 0);
    EXPECT_EQ(made->path, "/新 建");
    // Looking the entry up under the plain name shows that the space and the non-ASCII characters
    // reached the drive unchanged.
    EXPECT_TRUE(drive.entry(1, "/新 建"));
    auto again = client.create_folder({"b1", "s1", "tok1"}, "/新 建");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->errno_code, -12);
    auto token = client.get_bdstoken({"b1", "s1"});
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "tok1");
}

TEST_F(FileOperations, CopyRunsAsATaskThroughRunningToSuccess) {
    drive.add_file(1, "/a.txt", 5);
    drive.add_folder(1, "/dest");
    // Two running queries leave room for one query that must say "running" before the copy takes
    // effect; wait_task then makes the remaining ones.
    drive.set_task_running_queries(2);
    auto task = client.copy_files({"b1", "s1", "tok1"}, {{"/a.txt", "/dest", "a.txt", std::nullopt}});
    ASSERT_TRUE(task) << task.error().message;
    ASSERT_GT(task->taskid, 0);
    auto first = client.query_task_status({"b1", "s1"}, task->taskid);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, "running");
    EXPECT_FALSE(drive.entry(1, "/dest/a.txt"));
    auto done = wait_task(task->taskid);
    EXPECT_EQ(done.status, "success");
    EXPECT_TRUE(drive.entry(1, "/dest/a.txt"));
    // The source has to survive, which is what sets a copy apart from a move.
    EXPECT_TRUE(drive.entry(1, "/a.txt"));
}

TEST_F(FileOperations, DeletionsAtOnceGoWhenAskedWhileTheTaskStillRuns) {
    drive.add_file(1, "/a.txt", 5);
    drive.add_file(1, "/b.txt", 5);
    drive.set_task_running_queries(1);
    auto kept = client.delete_files({"b1", "s1", "tok1"}, {"/a.txt"});
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_TRUE(drive.entry(1, "/a.txt"));  // by default the first query's end applies it
    // Affects deletions submitted from here on. The task for /a.txt was never queried, which is
    // why that file was still there.
    drive.set_deletions_at_once(true);
    auto task = client.delete_files({"b1", "s1", "tok1"}, {"/b.txt"});
    ASSERT_TRUE(task) << task.error().message;
    // The entry is gone before any query, yet the next one still says "running": a vanished file
    // does not prove that its task has ended.
    EXPECT_FALSE(drive.entry(1, "/b.txt"));
    auto first = client.query_task_status({"b1", "s1"}, task->taskid);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, "running");
    EXPECT_EQ(wait_task(task->taskid).status, "success");
}

TEST_F(FileOperations, MoveConflictFailsWithMinus30AndNamesTheItem) {
    drive.add_file(1, "/a.txt", 5);
    // The two files differ in size, 5 and 7, so the size found at /b/a.txt later tells which of
    // them is there.
    drive.add_file(1, "/b/a.txt", 7);
    auto task = client.move_files({"b1", "s1", "tok1"}, {{"/a.txt", "/b", "a.txt", std::nullopt}});
    ASSERT_TRUE(task);
    // Submitting the move succeeds even though the name is taken; the conflict comes to light in
    // the task's status. The task as a whole carries -30 and the item in its list carries -8.
    auto done = wait_task(task->taskid);
    EXPECT_EQ(done.status, "failed");
    EXPECT_EQ(done.task_errno, -30);
    ASSERT_EQ(done.list.size(), 1u);
    EXPECT_EQ(done.list[0].error_code, -8);
    EXPECT_EQ(done.list[0].to, "/b/a.txt");
    ASSERT_TRUE(done.list[0].to_meta);
    EXPECT_EQ(done.list[0].to_meta->size, 7);

    // The same move with the extra "overwrite" argument succeeds: the source disappears and the
    // target now has the source's size, 5.
    auto overwrite =
        client.move_files({"b1", "s1", "tok1"}, {{"/a.txt", "/b", "a.txt", std::nullopt}}, std::string("overwrite"));
    ASSERT_TRUE(overwrite);
    EXPECT_EQ(wait_task(overwrite->taskid).status, "success");
    EXPECT_FALSE(drive.entry(1, "/a.txt"));
    EXPECT_EQ(drive.entry(1, "/b/a.txt")->size, 5);
}

TEST_F(FileOperations, RenameAndDelete) {
    drive.add_file(1, "/x/old.txt");
    auto renamed = client.rename_file({"b1", "s1", "tok1"}, "/x/old.txt", "new.txt");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(wait_task(renamed->taskid).status, "success");
    EXPECT_TRUE(drive.entry(1, "/x/new.txt"));
    // Deleting the folder takes the renamed file inside it along.
    auto deleted = client.delete_files({"b1", "s1", "tok1"}, {"/x"});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(wait_task(deleted->taskid).status, "success");
    EXPECT_FALSE(drive.entry(1, "/x/new.txt"));
}

TEST_F(FileOperations, DriveFullCopyEndsWithTheFullText) {
    // Of the three items, /a and /c carry -10 and /b carries 0, so the message lists just the
    // first two. The paths come from the answer, not from the request, which named /a alone.
    drive.script({.path = "/api/filemanager",
                  .body = R"({"errno":12,"info":[{"errno":-10,"path":"/a"},{"errno":0,"path":"/b"},{"errno":-10,"path":"/c"}]})"});
    auto full = client.copy_files({"b1", "s1", "tok1"}, {{"/a", "/d", "a", std::nullopt}});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message, R"(网盘空间不足，无法复制: ["/a", "/c"])");
    EXPECT_EQ(full.error().kind, DriveError::Kind::DriveFull);
    // The item still says -10, but the answer's own errno is 0, and that decides: no DriveFull
    // error is raised.
    drive.script({.path = "/api/filemanager", .body = R"({"errno":0,"info":[{"errno":-10,"path":"/a"}]})"});
    EXPECT_TRUE(client.copy_files({"b1", "s1", "tok1"}, {}));
}

TEST_F(FileOperations, ParseFailuresCarryWholeBodyOrExcerpt) {
    std::string page = "<html>请登录</html>";
    // The 302 plays no part in the failure. What fails is reading the HTML body as JSON, and the
    // message carries the parser's reason, the folder asked for and the body.
    drive.script({.path = "/api/list", .status = 302, .body = page, .content_type = "text/html; charset=utf-8"});
    auto listing = client.list_files({"b1", "s1"}, {.dir = "/a b"});
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().kind, DriveError::Kind::Parse);
    EXPECT_EQ(listing.error().message, "解析文件列表响应失败: expected value at line 1 column 0 | dir=/a b | body: " + page);

    // Each character takes three bytes in UTF-8, so the loop ends at 2001 bytes, well above the
    // 500 checked below.
    std::string chinese;
    while (chinese.size() < 2000) chinese += "中";
    drive.script({.path = "/api/filemanager", .body = chinese});
    auto copy = client.copy_files({"b1", "s1", "tok1"}, {});
    ASSERT_FALSE(copy);
    // The 9 skips the separator " | body: " itself, leaving the excerpt.
    auto body = copy.error().message.substr(copy.error().message.find(" | body: ") + 9);
    EXPECT_LE(body.size(), 500u);
    // A length divisible by three means the cut fell between characters: 498 bytes would pass,
    // while a plain cut at 500 would split one.
    EXPECT_EQ(body.size() % 3, 0u);

    // The same long body in a listing failure is kept whole, unlike the excerpt of the copy
    // failure.
    drive.script({.path = "/api/list", .body = chinese});
    auto long_listing = client.list_files({"b1", "s1"}, {.dir = "/"});
    ASSERT_FALSE(long_listing);
    EXPECT_TRUE(long_listing.error().message.ends_with(" | body: " + chinese));

    drive.script({.path = "/api/filemanager", .body = R"({"errno":0,"taskid":"7x"})"});
    auto del = client.delete_files({"b1", "s1", "tok1"}, {"/a"});
    ASSERT_FALSE(del);
    EXPECT_TRUE(del.error().message.starts_with("解析删除响应失败: invalid digit found in string"))
        << del.error().message;
    EXPECT_TRUE(del.error().message.ends_with(R"( | body: {"errno":0,"taskid":"7x"})"));
}

TEST_F(FileOperations, TokenQueryFailsOnAnyErrnoOrMissingResult) {
    // The third body holds a usable token beside errno -6; the token must not be handed out, and
    // the message is the same as for an absent or null result.
    for (std::string body : {R"({"errno":0})", R"({"errno":0,"result":null})", R"({"errno":-6,"result":{"bdstoken":"x"}})"}) {
        drive.script({.path = "/api/gettemplatevariable", .body = body});
        auto token = client.get_bdstoken({"b1", "s1"});
        ASSERT_FALSE(token) << body;
        EXPECT_EQ(token.error().message, "获取 bdstoken 失败") << body;
    }
    // A result object without its token is a different failure: the answer itself is malformed, so
    // the message names the missing field.
    drive.script({.path = "/api/gettemplatevariable", .body = R"({"errno":0,"result":{}})"});
    auto bad = client.get_bdstoken({"b1", "s1"});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("解析 bdstoken 响应失败: missing field `bdstoken`"));
}

TEST_F(FileOperations, StatusIsIgnoredAndSessionExpiryIsTold) {
    drive.script({.path = "/api/list", .status = 500, .errno_value = -6});
    auto listing = client.list_files({"b1", "s1"}, {.dir = "/"});
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->errno_code, -6);

    // In a task query -6 becomes an error with its own text, whereas the listing above passed the
    // same code on as a value.
    drive.script({.path = "/share/taskquery", .errno_value = -6});
    auto task = client.query_task_status({"b1", "s1"}, 1);
    ASSERT_FALSE(task);
    EXPECT_EQ(task.error().message, "SESSION_EXPIRED: 账户会话已过期，请重新登录");

    // Another errno gets no special text. The answer has no status, which the record requires, so
    // it ends as a parse failure.
    drive.script({.path = "/share/taskquery", .errno_value = -9});
    auto other = client.query_task_status({"b1", "s1"}, 1);
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().message.starts_with("解析任务状态响应失败: missing field `status`"));
}

TEST_F(FileOperations, ACookieSetForOneAccountNeverReachesAnother) {
    drive.script({.path = "/api/list", .set_cookies = {"BDUSS=evil; path=/", "STOKEN=evil"}, .cookies_only = true});
    ASSERT_TRUE(client.list_files({"b1", "s1"}, {.dir = "/"}));
    // Both calls share one client and run at the same time, so a cookie kept from the first answer
    // could surface in either of them.
    auto a = std::async(std::launch::async, [&] { return client.list_files({"b2", "s2"}, {.dir = "/"}); });
    auto b = std::async(std::launch::async, [&] { return client.list_files({"b1", "s1"}, {.dir = "/"}); });
    ASSERT_TRUE(a.get());
    ASSERT_TRUE(b.get());
    auto records = drive.requests_to("/api/list");
    ASSERT_EQ(records.size(), 3u);
    // The order in which the two parallel requests arrive is not fixed, and a multiset compares
    // without order while still counting the repeated b1 cookie twice.
    std::multiset<std::string> cookies;
    for (const auto& r : records) {
        EXPECT_EQ(r.header_count("Cookie"), 1u);
        cookies.insert(r.header("Cookie"));
    }
    EXPECT_EQ(cookies, (std::multiset<std::string>{"BDUSS=b1; STOKEN=s1", "BDUSS=b1; STOKEN=s1", "BDUSS=b2; STOKEN=s2"}));
}

TEST_F(FileOperations, BadCookieIsRefusedAndNothingIsSent) {
    // The line break in the value would end the Cookie header and start a second header, so the
    // request is refused before it is sent.
    auto result = client.list_files({"a\r\nX-Evil: 1", "s1"}, {.dir = "/"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is_transport());
    EXPECT_EQ(result.error().transport->kind, net::HttpErrorKind::InvalidRequest);
    // The message must not repeat the rejected cookie value.
    EXPECT_EQ(result.error().message.find("Evil"), std::string::npos);
    EXPECT_TRUE(drive.requests().empty());
}

TEST_F(FileOperations, ACancelledCallOnAStalledDriveReturns) {
    drive.script({.path = "/api/list", .stall = true});
    runtime::CancellationToken token;
    auto bound = client.bound_to(token);
    auto pending = std::async(std::launch::async, [&] { return bound.list_files({"b1", "s1"}, {.dir = "/"}); });
    while (drive.requests_to("/api/list").empty()) std::this_thread::sleep_for(5ms);
    // The loop above waits until the drive has recorded the request, so the cancellation meets a
    // call in flight and not one that has yet to start.
    token.cancel();
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    auto result = pending.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().transport->kind, net::HttpErrorKind::Cancelled);
}

}  // namespace
