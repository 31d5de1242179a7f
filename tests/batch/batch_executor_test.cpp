/*
 * Runs batch copies, moves and renames against a fake drive whose answers are scripted beforehand,
 * then judges each run by its result, its log lines and the requests the drive received. Pauses
 * pass on a test clock, so their length can be compared exactly without waiting for them. The stop
 * tests switch off that clock's automatic advance, and the overlap tests hold requests at the
 * drive; both work with threads that are joined before the results are judged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "batch/batch_executor_fixture.h"
#include "batch/executor/source_collection.h"
#include "file_api/errno_message.h"

using namespace vextral;
using namespace vextral::batch;
using ::testing::HasSubstr;

namespace {

using vextral::testing::BatchExecutorTest;
using vextral::testing::filelist_of;
using vextral::testing::kUk;

// Each row scripts what the submission of a single file meets and fixes how often it is sent, how
// long the run pauses, what is logged and whether the batch survives. Rate limits, timeouts and
// lost answers are retried up to three times; the other refusals here are final at the first
// answer.
TEST_F(BatchExecutorTest, RetryAndPacingPerChunk) {
    struct Case {
        std::string name;
        std::vector<fakes::ScriptedAnswer> script;
        std::size_t requests;
        // Time that passes on the test clock during the whole run, pauses and cooldowns together.
        std::chrono::seconds paused;
        std::string line;    // the booking line
        std::string result;  // empty: the batch goes on
        // The failures the limiter has on record for the submission bucket afterwards. Lost
        // answers add none: four of them leave 0, and one lost answer followed by three refusals
        // leaves 1.
        std::uint32_t rate_limit_reports;
    } cases[] = {
        // Pauses of 30 s, and the cooldown that the third refusal starts (120 s).
        {"-62 four times", {{.path = "/api/filemanager", .times = 4, .errno_value = -62}}, 4, std::chrono::seconds(180),
         "API调用失败: 复制文件: 频率限制 (重试3次后放弃)", "", 5},
        {"4 four times", {{.path = "/api/filemanager", .times = 4, .errno_value = 4}}, 4, std::chrono::seconds(15),
         "API调用失败: 复制文件: 请求超时 (重试3次后放弃)", "", 1},
        // Each lost answer, the last one too, is checked after its pause (5, 10, 15, 20 s).
        {"network four times", {{.path = "/api/filemanager", .times = 4, .cut_body = true}}, 4, std::chrono::seconds(50),
         "API调用失败: ", "", 0},
        {"network then 4", {{.path = "/api/filemanager", .times = 1, .cut_body = true},
                            {.path = "/api/filemanager", .times = 3, .errno_value = 4}},
         4, std::chrono::seconds(15), "API调用失败: 复制文件: 请求超时 (重试3次后放弃)", "", 1},
        {"-6", {{.path = "/api/filemanager", .times = 1, .errno_value = -6}}, 1, std::chrono::seconds(0),
         "API调用失败: SESSION_EXPIRED: 账户会话已过期，请重新登录", "账户会话已过期，请重新登录", 0},
        {"-10 with paths",
         {{.path = "/api/filemanager", .times = 1,
           .body = R"({"errno":-10,"taskid":0,"info":[{"errno":-10,"path":"/a"},{"errno":0,"path":"/b"},{"errno":-10,"path":"/c"}]})"}},
         1, std::chrono::seconds(0), R"(API调用失败: 网盘空间不足，无法复制: ["/a", "/c"])", "网盘空间不足，任务已终止", 0},
        {"-10 without paths", {{.path = "/api/filemanager", .times = 1, .errno_value = -10}}, 1, std::chrono::seconds(0),
         "API调用失败: 复制文件: " + std::string(file_api::errno_message(-10)), "网盘空间不足，任务已终止", 0},
        // Only a failed transfer is a network error: a path that holds "reset" is not.
        {"-10 on a path holding a network word",
         {{.path = "/api/filemanager", .times = 1,
           .body = R"({"errno":-10,"taskid":0,"info":[{"errno":-10,"path":"/connection reset"}]})"}},
         1, std::chrono::seconds(0), R"(API调用失败: 网盘空间不足，无法复制: ["/connection reset"])",
         "网盘空间不足，任务已终止", 0},
        {"-19", {{.path = "/api/filemanager", .times = 1, .errno_value = -19}}, 1, std::chrono::seconds(0),
         "API调用失败: 复制文件: " + std::string(file_api::errno_message(-19)), "", 0},
        {"html", {{.path = "/api/filemanager", .times = 1, .body = "<html>gateway timeout, connection reset</html>",
                   .content_type = "text/html"}},
         1, std::chrono::seconds(0), "API调用失败: 解析复制响应失败: ", "", 0},
        // A full drive is the drive's own verdict: an answer that only quotes
        // the words fails its chunk and the batch goes on.
        {"html quoting a full drive", {{.path = "/api/filemanager", .times = 1, .body = "<html>网盘空间不足</html>",
                                        .content_type = "text/html"}},
         1, std::chrono::seconds(0), "API调用失败: 解析复制响应失败: ", "", 0},
    };
    // No row completes its copy, so one source and one target serve them all.
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_folder(kUk, "/dst");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts and recorded requests outlive a run, so both are cleared; otherwise the
        // submission count would include earlier rows.
        drive_.clear_scripts();
        drive_.clear_requests();
        for (const auto& answer : c.script) drive_.script(answer);
        // The limiter remembers failures and cooldowns per account. A fresh one for each row keeps
        // the 5 failures of the first row from showing up in the next, which expects 1.
        limiter_ = std::make_shared<pacing::ApiRateLimiter>(live_config_->current().api_rate_limit, clock_);
        executor_ = std::make_unique<BatchExecutor>(BatchExecutor::Parts{
            std::make_shared<file_api::FileApiClient>(drive_.origin()), live_config_,
            std::make_shared<ConflictManager>(), limiter_, history_, clock_, {}});
        auto before = clock_->now();
        auto result = copy({"/src/a.txt"}, {"/dst"}, "newcopy");
        // The comparison is exact, so an extra or missing pause fails the row. The 180 s of the
        // first row are two pauses of 30 s and the cooldown of 120 s.
        EXPECT_EQ(clock_->now() - before, c.paused);
        EXPECT_EQ(submissions(), c.requests);
        // Both branches expect an error. An empty result means that the failed chunk was counted
        // and the run reached its closing summary; otherwise the run broke off with the text given
        // in the row.
        if (c.result.empty()) {
            // The batch went on past the failed chunk, and says so at its end.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), "有失败项: 成功 0，失败 1，跳过 0");
            EXPECT_THAT(lines(), ::testing::Contains("批量复制结束，有失败项: 成功 0，失败 1，跳过 0"));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), c.result);
        }
        EXPECT_THAT(lines(), ::testing::Contains(HasSubstr(c.line)));
        auto state = limiter_->bucket_state(key());
        // A bucket that has no state yet counts as zero failures.
        EXPECT_EQ(state ? state->consecutive_failures : 0u, c.rate_limit_reports);
        // Reading the events in every row also empties the subscription, so an expiry event cannot
        // leak into the next row.
        auto expired = events_named("baidu-session-expired");
        if (c.name == "-6") {
            ASSERT_EQ(expired.size(), 1u);
            EXPECT_EQ(expired[0].payload_json, R"({"message":"账户会话已过期，请重新登录"})");
        } else {
            EXPECT_TRUE(expired.empty());
        }
        // A refused submission leaves no drive task behind, so there is nothing to poll.
        EXPECT_TRUE(drive_.requests_to("/share/taskquery").empty());
    }
}

// Here the submission is accepted and the trouble comes while the run polls the drive's task. A
// task that ends badly counts its items as failed, while a status that cannot be read breaks the
// run off with the query's error.
TEST_F(BatchExecutorTest, DriveTaskOutcomes) {
    struct Case {
        std::string name;
        fakes::ScriptedAnswer answer;
        std::string line;    // expected among the lines
        std::string result;  // empty: the batch goes on
        // Status queries sent. Two lost answers and then a good one make 3; a connection that
        // stays down makes 4, the first query and three retries.
        std::size_t queries;
    } cases[] = {
        // A drive task that did not do its items: they count as errors, the
        // batch goes on, and the run ends as a partial failure.
        {"failed", {.path = "/share/taskquery", .body = R"({"errno":0,"status":"failed","task_errno":-9})"},
         "任务失败: task_errno=-9", "有失败项: 成功 0，失败 1，跳过 0", 1},
        {"conflicts",
         {.path = "/share/taskquery",
          .body = R"({"errno":0,"status":"failed","task_errno":-30,"list":[{"error_code":-8,"from":"/src/a.txt","to":"/dst/a.txt"}]})"},
         "预期外的冲突状态", "有失败项: 成功 0，失败 1，跳过 0", 1},
        {"-30 without conflict items", {.path = "/share/taskquery", .body = R"({"errno":0,"status":"failed","task_errno":-30,"list":[]})"},
         "任务失败: task_errno=-30", "有失败项: 成功 0，失败 1，跳过 0", 1},
        {"no status", {.path = "/share/taskquery", .body = R"({"errno":0})"}, "批次处理失败: 查询任务状态失败: ",
         "查询任务状态失败: ", 1},
        {"network blips", {.path = "/share/taskquery", .times = 2, .cut_body = true}, "/src/a.txt → /dst", "", 3},
        {"network down", {.path = "/share/taskquery", .times = -1, .cut_body = true}, "批次处理失败: 查询任务状态失败: ",
         "查询任务状态失败: ", 4},
    };
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_folder(kUk, "/dst");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_.clear_scripts();
        drive_.clear_requests();
        drive_.script(c.answer);
        // With skip, an a.txt left in /dst by an earlier row would be passed over, and nothing
        // would be submitted or polled.
        auto result = copy({"/src/a.txt"}, {"/dst"}, "newcopy");
        // In this table an empty result stands for a run that succeeds: the two lost answers are
        // made good by the third query.
        if (c.result.empty()) {
            EXPECT_TRUE(result) << result.error().text();
        } else {
            ASSERT_FALSE(result);
            EXPECT_THAT(result.error().text(), HasSubstr(c.result));
        }

        EXPECT_THAT(lines(), ::testing::Contains(HasSubstr(c.line)));
        EXPECT_EQ(drive_.requests_to("/share/taskquery").size(), c.queries);
    }
}

TEST_F(BatchExecutorTest, RetryLinesCountTheAttempts) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_folder(kUk, "/dst");
    // Four refusals are needed to reach the last line: the first three each announce a retry, and
    // the fourth finds the retries used up. With three, the last retry would succeed.
    drive_.script({.path = "/api/filemanager", .times = 4, .errno_value = -62});
    EXPECT_FALSE(copy({"/src/a.txt"}, {"/dst"}, "newcopy"));
    auto all = lines();
    for (const char* expected : {"复制文件: 频率限制，30s 后重试 (1/3)", "复制文件: 频率限制，30s 后重试 (2/3)",
                                 "复制文件: 频率限制，30s 后重试 (3/3)", "复制文件: 频率限制，已重试 3 次，放弃"}) {
        EXPECT_THAT(all, ::testing::Contains(expected));
    }
}

TEST_F(BatchExecutorTest, CopySucceedsAndSkipsExistingNames) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/src/b.txt");
    drive_.add_file(kUk, "/dst/a.txt");
    drive_.add_file(kUk, "/dst/A.TXT");
    ASSERT_TRUE(copy({"/src/a.txt", "/src/b.txt"}, {"/dst"}, "skip"));
    EXPECT_TRUE(drive_.entry(kUk, "/dst/b.txt"));
    auto all = lines();
    EXPECT_THAT(all, ::testing::Contains("跳过已存在: a.txt"));
    EXPECT_THAT(all, ::testing::Contains("/src/b.txt → /dst"));
    // Skipped files count as progress: 2/2 is reached although only one file is submitted.
    EXPECT_THAT(all, ::testing::Contains("进度: 2/2"));
    ASSERT_EQ(submissions(), 1u);
    auto sent = filelist_of(drive_.requests_to("/api/filemanager")[0]);
    // The new name is sent even when it equals the old one.
    EXPECT_EQ(sent.dump(), R"([{"path":"/src/b.txt","dest":"/dst","newname":"b.txt"}])");
}

TEST_F(BatchExecutorTest, FullChunkOfAHundredGoesOutInOneSubmission) {
    std::vector<std::string> sources;
    for (int i = 0; i < 100; ++i) {
        // Percent-encoding turns each Chinese character into nine characters of the body, which is
        // how a hundred short paths grow past 8192 bytes.
        sources.push_back(fmt::format("/资料/第{:03}集.mp4", i));
        drive_.add_file(kUk, sources.back());
    }
    drive_.add_folder(kUk, "/备份");
    ASSERT_TRUE(copy(sources, {"/备份"}, "newcopy"));
    // A single submission means that the batch size in force holds at least 100 items.
    ASSERT_EQ(submissions(), 1u);
    // Well beyond the 8 KiB that a stock form parser accepts.
    EXPECT_GT(drive_.requests_to("/api/filemanager")[0].body.size(), 8192u);
    EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0]).size(), 100u);
    EXPECT_EQ(drive_.children(kUk, "/备份").size(), 100u);
    EXPECT_THAT(lines(), ::testing::Contains("进度: 100/100"));
}

TEST_F(BatchExecutorTest, MoveReadsTheTargetNamesOncePerRun) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/src/b.txt");
    drive_.add_file(kUk, "/dst/a.txt");
    // One item per chunk puts the two files in separate chunks. If the target were listed for each
    // chunk, the count below would be 2.
    set_batch_size(1);
    MoveRequest request{{"/src/a.txt", "/src/b.txt"}, "/dst", {}, "skip"};
    ASSERT_TRUE(executor_->execute_batch_move(window_, "t1", account_, request, token_));
    // The chunk of a.txt sends nothing because its only item is skipped, so b.txt accounts for the
    // one submission.
    EXPECT_EQ(submissions(), 1u);
    EXPECT_TRUE(drive_.entry(kUk, "/dst/b.txt"));
    // A skipped move leaves its source where it was.
    EXPECT_TRUE(drive_.entry(kUk, "/src/a.txt"));
    std::size_t target_listings = 0;
    // Only listings of the target itself are counted; looking up the sources lists other folders.
    for (const auto& request : drive_.requests_to("/api/list")) target_listings += request.query.starts_with("dir=%2Fdst&");
    EXPECT_EQ(target_listings, 1u);
    EXPECT_THAT(lines(), ::testing::Contains("跳过已存在: a.txt"));
    EXPECT_THAT(lines(), ::testing::Contains("进度: 2/2"));
}

TEST_F(BatchExecutorTest, TypedSkipChecksTheRealDestination) {
    drive_.add_file(kUk, "/media/Movies/2023/x.mkv");
    drive_.add_file(kUk, "/media/Movies/y.mkv");
    drive_.add_file(kUk, "/media/Movies/notes.txt");
    drive_.add_file(kUk, "/backup/Movies/2023/x.mkv");
    drive_.add_file(kUk, "/backup/y.mkv");  // same name in the target itself, not where y goes
    // The extension filter ignores letter case, so MKV picks the .mkv files and leaves notes.txt
    // out.
    BatchOptions options{true, std::vector<std::string>{"MKV"}, "all"};
    ASSERT_TRUE(copy({"/media/Movies"}, {"/backup/"}, "skip", options));
    EXPECT_THAT(lines(), ::testing::Contains("跳过已存在: x.mkv"));
    ASSERT_EQ(submissions(), 1u);
    // The target was given with a trailing slash, and the joined destination must not double it.
    EXPECT_EQ(filelist_of(drive_.requests_to("/api/filemanager")[0]).dump(),
              R"([{"path":"/media/Movies/y.mkv","dest":"/backup/Movies/","newname":"y.mkv"}])");
}

TEST_F(BatchExecutorTest, ListingsPageOnUntilAShortPage) {
    for (int i = 0; i < 250; ++i) drive_.add_file(kUk, fmt::format("/big/f{:03}.txt", i));
    drive_.add_file(kUk, "/big/sub/deep.txt");
    // The collection functions need a run for the account, the log and the stop token. Starting
    // one by hand tests them without submitting anything.
    auto run = executor_->start_run(window_, "t1", account_, token_);
    BatchOptions options{true, std::vector<std::string>{"txt"}, "all"};
    auto found = batch::collect_files(run, {"/big"}, options);
    ASSERT_TRUE(found) << found.error().message;
    // The two totals of 251 count different things. This one is 250 files plus deep.txt, found one
    // level down; the logged one is the direct children of /big, 250 files plus the folder sub.
    EXPECT_EQ(found->size(), 251u);
    EXPECT_THAT(lines(), ::testing::Contains("目录 /big 包含 251 个子项"));
    // A source that is not among the newest 100 of its parent is still found.
    auto oldest = batch::get_file_info(run, "/big/f000.txt");
    // The first test is for a lookup that worked, the second for an entry that was found.
    ASSERT_TRUE(oldest && *oldest);
    EXPECT_EQ((*oldest)->server_filename, "f000.txt");
}

TEST_F(BatchExecutorTest, ListingsArePacedAndRetriedLikeSubmissions) {
    drive_.add_file(kUk, "/media/a.mkv");
    drive_.add_folder(kUk, "/dst");
    // The lookup of the source and the scan of the folder each meet a -62 once.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2F&", .times = 1, .errno_value = -62});
    // The closing & keeps the two scripts apart: the one for the root does not match the listing
    // of /media, so each step meets its own refusal.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fmedia&", .times = 1, .errno_value = -62});
    auto before = clock_->now();
    ASSERT_TRUE(copy({"/media"}, {"/dst"}, "skip", {true, std::vector<std::string>{"mkv"}, "all"}));
    // One pause of 30 s for each of the two refused listings.
    EXPECT_GE(clock_->now() - before, std::chrono::seconds(60));
    auto all = lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "查询文件列表: 频率限制，30s 后重试 (1/3)"), 2);
    EXPECT_THAT(all, ::testing::Contains("/media/a.mkv → /dst/media/"));
    // Listings have a bucket of their own, separate from the one for submissions.
    auto listing_key = pacing::RateLimitKey{key().account_id, "file_list"};
    ASSERT_TRUE(limiter_->bucket_state(listing_key));
    // The count reaches 2 although the first refused listing was answered on its retry, so that
    // success does not reset it.
    EXPECT_EQ(limiter_->bucket_state(listing_key)->consecutive_failures, 2u);
}

TEST_F(BatchExecutorTest, APageThatComesAgainEndsTheListingOfThatFolder) {
    drive_.add_folder(kUk, "/big");
    drive_.add_folder(kUk, "/dst");
    auto page = nlohmann::json::array();
    // A hundred entries make a full page, which sends the scan on to page 2. A shorter page would
    // end the listing before any repeat could be noticed.
    for (int i = 0; i < 100; ++i) {
        page.push_back({{"fs_id", 500 + i}, {"server_filename", fmt::format("f{}.mkv", i)}, {"isdir", 0}, {"size", 1},
                        {"path", fmt::format("/big/f{}.mkv", i)}, {"server_mtime", 0}});
    }
    // A drive that ignores the page number answers the same full page for ever.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fbig&", .times = -1,
                   .body = nlohmann::json{{"errno", 0}, {"list", page}}.dump()});
    auto result = copy({"/big"}, {"/dst"}, "newcopy", {true, std::vector<std::string>{"mkv"}, "all"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "收集源文件失败: 1 个源文件或目录均未能获取");
    EXPECT_THAT(lines(), ::testing::Contains("扫描目录失败: /big - 第 2 页与上一页相同，未能列完"));
    // The repeat is noticed on the second page. Without that comparison this drive would keep the
    // scan going for ever.
    EXPECT_EQ(listings_of("%2Fbig"), 2u);
    // The files of the first page are not copied either: a folder that could not be listed to its
    // end counts as a source that was not obtained.
    EXPECT_EQ(submissions(), 0u);
}

// An expired session would fail every later call as well, so it ends the task during the lookup,
// with one event and nothing submitted.
TEST_F(BatchExecutorTest, ExpiredSessionInTheLookupEndsTheTask) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.script({.path = "/api/list", .times = 1, .errno_value = -6});
    auto result = copy({"/src/a.txt"}, {"/dst"}, "skip");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
    EXPECT_EQ(events_named("baidu-session-expired").size(), 1u);
    EXPECT_EQ(submissions(), 0u);
}

// Unlike an expired session, this errno costs only the source being looked up. The run still fails
// here because that was its only source.
TEST_F(BatchExecutorTest, OtherLookupErrnoIsALoggedFailureOfThatSource) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.script({.path = "/api/list", .times = 1, .errno_value = -7});
    auto result = copy({"/src/a.txt"}, {"/dst"}, "skip");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "收集源文件失败: 1 个源文件或目录均未能获取");
    EXPECT_THAT(lines(), ::testing::Contains(HasSubstr("获取文件信息失败: /src/a.txt - errno=-7")));
    // A failed lookup must not be logged as if there had been nothing to do.
    EXPECT_THAT(lines(), ::testing::Not(::testing::Contains("没有需要处理的文件")));
}

// Renaming /a first would make the stored paths /a/b and /a/b/c.txt invalid. Working upwards, each
// request can still name its item by the old path of its parents.
TEST_F(BatchExecutorTest, RecursiveRenameGoesDeepestFirst) {
    drive_.add_file(kUk, "/a/b/c.txt");
    // One item per chunk gives every rename its own request, which makes the order visible.
    set_batch_size(1);
    RenameRequest request{{"/a"}, {{"prefix", "x_", std::nullopt}}, {true, std::nullopt, "all"}};
    ASSERT_TRUE(executor_->execute_batch_rename(window_, "t1", account_, request, token_));
    auto sent = drive_.requests_to("/api/filemanager");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(filelist_of(sent[0]).dump(), R"([{"path":"/a/b/c.txt","newname":"x_c.txt"}])");
    EXPECT_EQ(filelist_of(sent[1]).dump(), R"([{"path":"/a/b","newname":"x_b"}])");
    EXPECT_EQ(filelist_of(sent[2]).dump(), R"([{"path":"/a","newname":"x_a"}])");
    EXPECT_TRUE(drive_.entry(kUk, "/x_a/x_b/x_c.txt"));
    EXPECT_THAT(lines(), ::testing::Contains("递归模式：从最深层开始处理"));
}

// A listing that names paths outside the folder it lists, or names with a
// NUL, renames none of them: the run renames only the listed folder's own
// entries and counts the others as failed.
TEST_F(BatchExecutorTest, RenameActsOnlyOnEntriesOfTheFolderItListed) {
    drive_.add_file(kUk, "/src/a.txt");
    drive_.add_file(kUk, "/victim/v.txt");
    auto entry = [](const std::string& name, const std::string& path, int isdir) {
        // The seven paths differ in length, so adding the length gives each entry its own id.
        return nlohmann::json{{"fs_id", 900 + path.size()}, {"server_filename", name}, {"isdir", isdir}, {"size", 1},
                              {"path", path}, {"server_mtime", 0}};
    };
    // Only the first entry is a plain child of /src. The two strings with a NUL are given their
    // length, because a string built from the literal alone would end at the NUL.
    const auto hostile = nlohmann::json::array({
        entry("a.txt", "/src/a.txt", 0),
        entry("..", "/src/..", 1),
        entry("v.txt", "/victim/v.txt", 0),
        entry("../../victim", "/src/../../victim", 1),
        entry("x", "/src/../victim/v.txt", 0),
        entry(std::string("a\0b.mp4", 7), std::string("/src/a\0b.mp4", 12), 0),
        entry("b.txt", "/src/b.txt/", 0),
    });
    // This prefix matches the listing of /src itself, while the next script, without the &,
    // matches those of folders below it.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fsrc&", .times = -1,
                   .body = nlohmann::json{{"errno", 0}, {"list", hostile}}.dump()});
    // Whatever the folders named ".." hold is listed as nothing.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fsrc%2F", .times = -1,
                   .body = R"({"errno":0,"list":[]})"});
    RenameRequest request{{"/src"}, {{"prefix", "p_", std::nullopt}}, {true, std::nullopt, "all"}};
    auto result = executor_->execute_batch_rename(window_, "t1", account_, request, token_);
    ASSERT_FALSE(result);
    // The seven listed entries and /src itself make eight: a.txt and /src are renamed, and the
    // other six count as failed.
    EXPECT_EQ(result.error().text(), "有失败项: 成功 2，失败 6，跳过 0");
    auto sent = drive_.requests_to("/api/filemanager");
    auto renamed = nlohmann::ordered_json::array();
    // Items are gathered over all requests, so the check does not depend on how the run divides
    // them into chunks.
    for (const auto& request : sent) {
        for (const auto& item : filelist_of(request)) renamed.push_back(item);
    }
    EXPECT_EQ(renamed.dump(), R"([{"path":"/src/a.txt","newname":"p_a.txt"},{"path":"/src","newname":"p_src"}])");
    EXPECT_TRUE(drive_.entry(kUk, "/victim/v.txt"));
    EXPECT_THAT(lines(), ::testing::Contains(R"(列表中的条目不在所列目录中，已跳过: "/victim/v.txt")"));
}

TEST_F(BatchExecutorTest, RenameRefusesNamesThatAreNoName) {
    drive_.add_file(kUk, "/d/a.txt");
    drive_.add_file(kUk, "/d/b.txt");
    // The anchored patterns each match one file: a.txt becomes a path that leads out of its
    // folder, and b.txt becomes an empty name.
    RenameRequest request{{"/d/a.txt", "/d/b.txt"}, {{"regex", "^a\\.txt$", "../x"}, {"regex", "^b\\.txt$", ""}},
                          {false, std::nullopt, "all"}};
    auto result = executor_->execute_batch_rename(window_, "t1", account_, request, token_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "有失败项: 成功 0，失败 2，跳过 0");
    EXPECT_EQ(submissions(), 0u);
    EXPECT_THAT(lines(), ::testing::Contains(R"(新名称无效，未重命名: /d/a.txt → "../x")"));
    EXPECT_THAT(lines(), ::testing::Contains(R"(新名称无效，未重命名: /d/b.txt → "")"));
    // Refused names are counted as handled, so the progress still reaches its total.
    EXPECT_THAT(lines(), ::testing::Contains("进度: 2/2"));
}

// -- stops: every wait races the token, and nothing is sent after it --

class BatchStopTest : public BatchExecutorTest {
protected:
    BatchStopTest() {
        // With a clock that stands still, a pause does not run out by itself, and the stop is what
        // ends it.
        clock_->set_auto_advance(false);
        drive_.add_file(kUk, "/src/a.txt");
        drive_.add_folder(kUk, "/dst");
    }

    // Runs a copy on a thread of its own, stops it once it sleeps, and returns its result.
    RunResult<void> copy_stopped_while_sleeping() {
        RunResult<void> result;
        std::thread run([&] { result = copy({"/src/a.txt"}, {"/dst"}, "newcopy"); });
        // The stop must arrive during a wait. Cancelling before the run sleeps would test another
        // path, and counting the requests before that could miss some still on their way.
        clock_->wait_for_sleepers(1);
        auto requests_before = drive_.requests().size();
        token_.cancel();
        // The thread writes result through a reference, so it may be read only after the join.
        run.join();
        EXPECT_EQ(drive_.requests().size(), requests_before) << "a request was sent after the stop";
        return result;
    }
};

TEST_F(BatchStopTest, DuringAPoll) {
    // Keeps the drive's task running, so the run sends one query and then sleeps until the next.
    drive_.set_task_running_queries(1000);
    auto result = copy_stopped_while_sleeping();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "已停止等待，任务仍在网盘中进行") << "the drive goes on with its task";
    EXPECT_EQ(drive_.requests_to("/share/taskquery").size(), 1u);
    // A stop is the user's choice: a warning, not a failed batch.
    EXPECT_THAT(levelled_lines(), ::testing::Contains("warning 已停止等待，任务仍在网盘中进行"));
    EXPECT_THAT(lines(), ::testing::Not(::testing::Contains(HasSubstr("批次处理失败"))));
    EXPECT_THAT(lines(), ::testing::Not(::testing::Contains(HasSubstr("API调用失败"))));
}

// The submission was refused, so no task exists at the drive and the run reports a plain
// cancellation, not a task that is still going on.
TEST_F(BatchStopTest, DuringARetryPause) {
    drive_.script({.path = "/api/filemanager", .times = 1, .errno_value = -62});
    auto result = copy_stopped_while_sleeping();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
    EXPECT_EQ(submissions(), 1u);
    EXPECT_TRUE(drive_.requests_to("/share/taskquery").empty());
}

TEST_F(BatchStopTest, DuringALimiterWait) {
    auto config = live_config_->current();
    // Only the submission bucket is narrowed. Listings use their own bucket, so the copy gets past
    // its lookup and then waits for leave to submit.
    config.api_rate_limit.paths["filemanager"] = {"文件管理", "", 0.001, 1, 1};
    limiter_ = std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, clock_);
    executor_ = std::make_unique<BatchExecutor>(BatchExecutor::Parts{
        std::make_shared<file_api::FileApiClient>(drive_.origin()), live_config_, std::make_shared<ConflictManager>(),
        limiter_, history_, clock_, {}});
    // Another task of the same account has just taken the only token.
    ASSERT_TRUE(limiter_->acquire(key(), {}));
    auto result = copy_stopped_while_sleeping();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
    // The stop came before the limiter let the submission through, so it must not be sent
    // afterwards.
    EXPECT_EQ(submissions(), 0u);
}

}  // namespace

namespace {

// Submissions of one account wait for each other; those of two accounts do not.
class OverlapTest : public BatchExecutorTest {
protected:
    OverlapTest() {
        drive_.add_account({"bduss-b", "stoken-b", 2, "bob", "tok-b"});
        // Both accounts hold the same paths, so the same copy request works for either.
        for (std::int64_t uk : {kUk, std::int64_t{2}}) {
            drive_.add_file(uk, "/src/a.txt");
            drive_.add_folder(uk, "/dst");
        }
    }
    std::thread run_copy(const vextral::file_api::Account& account, const std::string& id) {
        // The account and id are captured by value, because the thread goes on after this call
        // returns and the caller may have passed temporaries. The thread also uses the fixture, so
        // it must be joined before the test ends.
        return std::thread([this, account, id] {
            (void)executor_->execute_batch_copy(window_, id, account, {{"/src/a.txt"}, {"/dst"}, {}, "newcopy"}, token_);
        });
    }
    // True once `condition` holds; false after five seconds, so that a fault
    // fails the test instead of hanging it.
    template <typename Condition>
    static bool eventually(Condition condition) {
        // This is real time, since the requests arrive from real threads and the test clock says
        // nothing about them.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(OverlapTest, TwoAccountsAreAtTheDriveTogether) {
    drive_.script({.path = "/api/filemanager", .times = 2, .stall = true});
    auto a = run_copy(account_, "ta");
    auto b = run_copy({"bduss-b", "stoken-b", "tok-b"}, "tb");
    // The first submission stalls at the drive: the second can only arrive
    // while it is still there if the accounts are paced apart.
    bool together = eventually([&] { return submissions() == 2; });
    auto sent = drive_.requests_to("/api/filemanager");
    // The release must come before the joins, or both would wait on requests that the drive still
    // holds. The assertion follows the joins, because leaving the test with a thread still
    // joinable would end the whole program.
    drive_.release_stalled();
    a.join();
    b.join();
    ASSERT_TRUE(together) << "the second account waited for the first";
    std::set<std::string> cookies;
    for (const auto& request : sent) cookies.insert(request.header("Cookie"));
    // Two requests alone could both belong to one account; the cookies show that each account sent
    // one.
    EXPECT_EQ(cookies, (std::set<std::string>{"BDUSS=bduss-a; STOKEN=stoken-a", "BDUSS=bduss-b; STOKEN=stoken-b"}));
}

TEST_F(OverlapTest, OneAccountWaitsInTheLimiter) {
    // Only the first submission is held, so the second goes through once its turn comes.
    drive_.script({.path = "/api/filemanager", .times = 1, .stall = true});
    auto first = run_copy(account_, "t1");
    // The second copy starts only when the first is known to be at the drive, so it is clear which
    // of them has to queue.
    bool first_sent = eventually([&] { return submissions() == 1; });
    auto second = run_copy(account_, "t2");
    bool second_waits = eventually([&] { return limiter_->queued_callers(key()) == 1; });
    // Read before the release, while the second caller is still queued; afterwards the count goes
    // to 2.
    auto sent_while_waiting = submissions();
    drive_.release_stalled();
    first.join();
    second.join();
    ASSERT_TRUE(first_sent && second_waits);
    EXPECT_EQ(sent_while_waiting, 1u);
    EXPECT_EQ(submissions(), 2u);
}

}  // namespace
