// The paced drive calls of a sync run, one site at a time against the fake
// drive: which answers come back, which are retried and after what pause,
// when the limiter hears of rate limiting, and the text of a failure. Then,
// over whole runs, the refusals that stop every later transfer.

#include <functional>

#include "baidu_sync/executor/sync_run.h"
#include "drive_run/listing.h"
#include "pacing/pacing_key.h"
#include "file_api/drive_error.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;
using baidu_sync::executor::CallFailure;
using drive_run::CallSite;
using drive_run::DriveConversation;
namespace sites = baidu_sync::executor::sites;

// What one call came to.
struct Got {
    // Either an answer with its errno, or a failure whose last errno is inside `failure`. An
    // answer may carry a non-zero errno: at some sites such a code is a result to act on, not an
    // error.
    bool answered = false;
    std::int32_t errno_code = 0;  // of the answer
    CallFailure failure;
};

// Brings the different result types of the sites to one Got, so that one table can hold them all.
template <typename Result>
Got got(const Result& result) {
    if (!result) return {false, 0, result.error()};
    // Decided at compile time for each result type. An answer type without an errno_code member
    // takes the other branch and counts as errno 0.
    if constexpr (requires { result->errno_code; }) {
        return {true, result->errno_code, {}};
    } else {
        return {true, 0, {}};
    }
}

// Tests either send one call through call(), or take whole runs through the run() of the base
// fixture. The fake drive is scripted with the refusals, and its list of requests shows how often
// it was asked.
class SyncCallSites : public SyncRunFixture {
protected:
    // One call through the run's paced calls; `client` may carry time-outs.
    Got call(const std::function<Got(DriveConversation&)>& site, const file_api::FileApiClient& client) {
        // Declared before the conversation, which is handed a log made from it, and therefore
        // destroyed after it.
        auto log = baidu_sync::executor::sync_run_log(platform::Window{"main", hub}, history, clock, "calls");
        DriveConversation calls({
            .limiter = *limiter,
            .client = client,
            .clock = *clock,
            .token = {},
            .account_id = pacing::pacing_account_id(static_cast<std::uint64_t>(kUser)),
            .account = {"b11", "s", "tok11"},
            .log = log.drive_log(),
            .counters = &counters,
        });
        // Each call gets a new conversation, while the limiter, the clock and the counters belong
        // to the fixture and stay readable once the call has returned.
        return site(calls);
    }

    // A bucket that was never made counts as not told. One success after a refusal does not clear
    // the count: the rename that is refused once with -62 and then answered still expects to find
    // it.
    bool limiter_told(std::string_view api) const {
        auto state = limiter->bucket_state({pacing::pacing_account_id(kUser), std::string(api)});
        return state && state->consecutive_failures > 0;
    }

    drive_run::CallCounters counters;
};

TEST_F(SyncCallSites, EachSiteRetriesPausesAndFailsByItsRule) {
    // Of the rename rows only the one refused once with -62 gets past its script to the drive
    // itself, so one file is enough for the table. Another such row would need a file of its own.
    const auto file_id = drive.add_file(kUser, kTarget + "/a.mp4", 1, "m");
    auto listing = [&](const CallSite& site) {
        // Holds the address of the site that was passed in, so that site must outlive the returned
        // function, as the constants in `sites` do.
        return [&, at = &site](DriveConversation& c) { return got(drive_run::call_folder_page(c, *at, kTarget, 1, 100)); };
    };
    auto rename = [&](DriveConversation& c) {
        return got(c.call(sites::kRename, [&](const file_api::FileApiClient& client, const vextral::file_api::Account& a) {
            return client.rename_file(a, kTarget + "/a.mp4", "b.mp4");
        }));
    };
    auto create = [&](DriveConversation& c) {
        return got(baidu_sync::executor::create_folder(c, sites::kFolderCreate, kTarget));
    };
    auto bdstoken = [&](DriveConversation& c) { return got(baidu_sync::executor::read_bdstoken(c)); };
    auto share_transfer = [&](DriveConversation& c) {
        return got(c.call(sites::kShareTransfer, [&](const file_api::FileApiClient& client, const vextral::file_api::Account& a) {
            return client.transfer_share_files(a, {.surl = "1abc",
                                                   .sekey = "k",
                                                   .share_id = share_id,
                                                   .sharer_uk = kSharer,
                                                   .fs_ids = {file_id},
                                                   .save_path = kTarget});
        }));
    };
    auto friend_transfer = [&](DriveConversation& c) {
        return got(c.call(sites::kFriendTransfer, [&](const file_api::FileApiClient& client, const vextral::file_api::Account& a) {
            return client.transfer_friend_files(a, {.from_uk = kSharer,
                                                    .to_uk = kUser,
                                                    .msg_id = "m1",
                                                    .fs_ids = {std::to_string(file_id)},
                                                    .save_path = kTarget,
                                                    .ondup = std::string("overwrite")});
        }));
    };
    // The same body goes to both transfer sites. The share transfer takes it as rate limiting,
    // tells the limiter and pauses 30 s or more; the friend transfer retries it after a short
    // pause and tells the limiter nothing.
    const std::string too_fast = R"({"errno":12,"show_msg":"转存太快，请稍后再试"})";
    const std::string ok = R"({"errno":0,"task_id":0,"info":[],"extra":{"list":[]}})";
    const std::string html = "<html><body>维护中</body></html>";
    // One row is one call: what the drive is scripted to answer, and what the call must then
    // return, how many requests it may send and how much fake time it may take.
    struct Row {
        std::string name;
        std::function<Got(DriveConversation&)> site;
        std::string path;
        std::vector<fakes::ScriptedAnswer> scripts;
        bool answered;
        std::int32_t errno_code;      // of the answer, or of the last answer of a failure
        CallFailure::Kind kind;       // of a failure
        std::string message;          // of a failure; "" when not pinned
        std::size_t requests;
        std::chrono::seconds least_pause, most_pause;  // fake time the call took
        std::string told_api;  // the limiter heard of rate limiting for this word
    };
    // A script holds for `times` requests, after which the drive answers by itself. One -62 at a
    // rename is therefore followed by a real success, while four of them use up the first attempt
    // and its three retries.
    auto errno_script = [](std::string path, int code, int times = 1) {
        return fakes::ScriptedAnswer{.path = std::move(path), .times = times, .errno_value = code};
    };
    auto body_script = [](std::string path, std::string body) {
        return fakes::ScriptedAnswer{.path = std::move(path), .body = std::move(body)};
    };
    // Both names stand for the same kind. They only let a row show whether the request itself
    // failed or the drive answered with an errno.
    const auto request_kind = CallFailure::Kind::Failed;
    const auto drive_kind = CallFailure::Kind::Failed;
    const auto full_kind = CallFailure::Kind::DriveFull;
    // The pause bounds tell the retry rules apart. Rate limiting waits at least 30 s each time, so
    // three retries take 90 s or more. Errno 4 waits less than 30 s. Reset connections wait 5, 10
    // and 15 s, which makes 30 s over four requests. A row with 0 s for both bounds must not
    // retry, so it also expects a single request. The same errno can differ by site: -9 is an
    // answer at a listing and a failure at a rename.
    const std::vector<Row> rows = {
        {"-62 x4 at a listing", listing(sites::kTreeList), "/api/list", {errno_script("/api/list", -62, 4)}, false,
         -62, drive_kind, "获取目标目录文件列表: 频率限制 (重试3次后放弃)", 4, 90s, 3600s, "file_list"},
        {"4 then 0", listing(sites::kFolderCheck), "/api/list", {errno_script("/api/list", 4)}, true, 0, {}, "", 2, 5s,
         29s, ""},
        {"-6 at a rename", rename, "/api/filemanager", {errno_script("/api/filemanager", -6)}, false, -6,
         CallFailure::Kind::SessionExpired, std::string(file_api::kSessionExpiredError), 1, 0s, 0s, ""},
        {"-6 at the bdstoken", bdstoken, "/api/gettemplatevariable", {errno_script("/api/gettemplatevariable", -6)},
         false, -6, CallFailure::Kind::SessionExpired, std::string(file_api::kSessionExpiredError), 1, 0s, 0s, ""},
        {"-9 at a listing", listing(sites::kTreeList), "/api/list", {errno_script("/api/list", -9)}, true, -9, {}, "",
         1, 0s, 0s, ""},
        {"-9 at a rename", rename, "/api/filemanager", {errno_script("/api/filemanager", -9)}, false, -9, drive_kind,
         "重命名: 文件创建失败", 1, 0s, 0s, ""},
        {"-62 at a rename", rename, "/api/filemanager", {errno_script("/api/filemanager", -62)}, true, 0, {}, "", 2, 30s,
         3600s, "filemanager"},
        {"12 too fast at the share transfer", share_transfer, "/share/transfer",
         {body_script("/share/transfer", too_fast), body_script("/share/transfer", ok)}, true, 0, {}, "", 2, 30s, 3600s,
         "share_transfer"},
        {"12 at the friend transfer", friend_transfer, "/mbox/msg/transfer",
         {body_script("/mbox/msg/transfer", too_fast), body_script("/mbox/msg/transfer", ok)}, true, 0, {}, "", 2, 5s,
         29s, ""},
        {"-12 on folder creation", create, "/api/create", {errno_script("/api/create", -12)}, true, -12, {}, "", 1, 0s, 0s,
         ""},
        {"-10 at the share transfer", share_transfer, "/share/transfer", {errno_script("/share/transfer", -10)}, false,
         -10, full_kind, "", 1, 0s, 0s, ""},
        {"an HTML body", listing(sites::kTreeList), "/api/list",
         {{.path = "/api/list", .body = html, .content_type = "text/html"}}, false, 0, request_kind, "", 1, 0s, 0s, ""},
        {"a reset connection", listing(sites::kTreeList), "/api/list", {{.path = "/api/list", .times = 4, .reset = true}},
         false, 0, request_kind, "", 4, 30s, 89s, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A client of its own: no connection left open by an earlier row.
        const file_api::FileApiClient client(drive.origin());
        // A script that was not used up would answer the next row, and old requests would spoil
        // its count.
        drive.clear_scripts();
        drive.clear_requests();
        // The failure counts live in the limiter. With one limiter for all rows, a word told in
        // one row would still read as told in the next.
        limiter = std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
        for (const auto& script : row.scripts) drive.script(script);
        // The clock runs on from row to row, so only the difference is compared with the bounds.
        const auto started = clock->now();
        auto result = call(row.site, client);
        const auto took = clock->now() - started;
        EXPECT_EQ(result.answered, row.answered) << result.failure.message;
        if (row.answered) {
            EXPECT_EQ(result.errno_code, row.errno_code);
        } else {
            EXPECT_EQ(result.failure.kind, row.kind) << result.failure.message;
            // When no usable answer came, as with the HTML body or the reset connection, the last
            // errno is 0.
            EXPECT_EQ(result.failure.last_errno, row.errno_code);
            // An empty message in the row leaves the text open, but the failure must still have
            // one.
            if (!row.message.empty()) {
                EXPECT_EQ(result.failure.message, row.message);
            }
            EXPECT_FALSE(result.failure.message.empty());
        }
        EXPECT_EQ(drive.requests_to(row.path).size(), row.requests);
        EXPECT_GE(took, row.least_pause);
        EXPECT_LE(took, row.most_pause);
        // All four words are checked in every row, so a refusal reported under the wrong word
        // fails as well. An empty told_api matches none of them, which means that the limiter must
        // have heard nothing.
        for (std::string_view api : {"file_list", "filemanager", "share_transfer", "mbox_msg_transfer"}) {
            EXPECT_EQ(limiter_told(api), api == row.told_api) << api;
        }
    }
}

TEST_F(SyncCallSites, AStallPastTheTimeOutIsRetriedAsANetworkFailure) {
    // With times at -1 the script does not run out, so every attempt stalls.
    drive.script({.path = "/api/list", .times = -1, .stall = true});
    // The time-out passes in real time and is kept short, since it is waited out four times. The
    // pauses between the attempts pass on the fake clock.
    const file_api::FileApiClient client(drive.origin(), {.total_timeout = 200ms});
    const auto started = clock->now();
    auto result = call(
        [&](DriveConversation& c) { return got(drive_run::call_folder_page(c, sites::kTreeList, kTarget, 1, 100)); },
        client);
    // Comes before the ASSERT, which may leave the test early, so the stalled requests are let go
    // either way.
    drive.release_stalled();
    ASSERT_FALSE(result.answered);
    EXPECT_EQ(result.failure.kind, CallFailure::Kind::Failed);
    EXPECT_EQ(drive.requests_to("/api/list").size(), 4u);
    EXPECT_GE(clock->now() - started, 30s);  // 5, 10 and 15 s between the four attempts
    // Attempts are counted as calls and those after the first as retries, so four requests give 4
    // and 3.
    EXPECT_EQ(counters.calls.load(), 4);
    EXPECT_EQ(counters.retries.load(), 3);
}

TEST_F(SyncCallSites, RefusalsForSpaceOrCountStopEveryLaterTransferOfTheRun) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    // This file lies in a folder of its own, which makes a second batch. Without it there would be
    // no later transfer to hold back.
    drive.add_file(kSharer, kSource + "/花絮/幕后.mp4", 5, "md5-x");
    struct Row {
        std::string name;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"-10", R"({"errno":-10})"},
        {"-19", R"({"errno":-19})"},
        {"130", R"({"errno":130})"},
        {"12 with a stop word", R"({"errno":12,"show_msg":"转存失败，剩余空间不足"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        drive.clear_scripts();
        drive.clear_requests();
        // Every transfer would be refused, so only the run's own decision keeps the number of
        // requests at one.
        drive.script({.path = "/share/transfer", .times = -1, .body = row.body});
        auto input = share_input(kUser);
        input.source_selected_dirs = {kSource};
        input.target_path = kTarget + "/" + row.name;
        auto id = create(input);
        auto outcome = run(id);
        // A refusal for space or count is not an error of the run: it returns its counts, and the
        // failure shows in the recorded status.
        ASSERT_TRUE(outcome) << outcome.error();
        // The deeper folder's batch is refused; the other folder sends nothing.
        EXPECT_EQ(drive.requests_to("/share/transfer").size(), 1u);
        // Only the file of the refused batch counts as failed. The file whose transfer was not
        // sent is in neither count.
        EXPECT_EQ(outcome->files_failed, 1);
        EXPECT_EQ(outcome->files_new, 0);
        EXPECT_EQ(last_run(id).status, "failed");
    }
}

TEST_F(SyncCallSites, AnExpiredSessionAnywhereFailsTheRunWithItsTextAndOneEvent) {
    const auto delete_tmp =
        R"([{"id":"d1","enabled":true,"rule_type":"delete","target":"file","match_mode":"glob","pattern":"*.tmp"}])";
    const auto rename_new = R"([{"id":"n1","enabled":true,"rule_type":"rename","target":"file","match_mode":"glob",)"
                            R"("pattern":"*.mp4","action":{"type":"prefix","text":"新_"}}])";
    struct Row {
        std::string site;
        std::string path;
        // Picks the request that meets the expired session when several steps share a path.
        // /share/list is asked first for the share's identity, so a skip of 1 lets that pass and
        // hits the source listing.
        int skip = 0;  // earlier requests to the path that pass
        bool full_sync = false;
        std::optional<std::string> rules = std::nullopt;
        bool leftovers = false;  // the target already holds the source and a file the rules delete
    };
    // The rows follow a run from its first request to the mirror deletion. Rows without a skip
    // fail at the first request to their path; the others let a fixed number pass, so a change in
    // the order or number of requests in a run means counting again.
    const std::vector<Row> rows = {
        {"bdstoken", "/api/gettemplatevariable"},
        {"share identity", "/share/list"},
        {"source listing", "/share/list", 1},
        {"target tree listing", "/api/list"},
        {"empty folder creation", "/api/create"},
        {"folder creation", "/api/create", 4},
        {"share transfer", "/share/transfer"},
        {"rename of a new file", "/api/filemanager", 0, false, rename_new},
        {"delete rule", "/api/filemanager", 0, false, delete_tmp, true},
        {"mirror deletion", "/api/filemanager", 0, true, std::nullopt, true},
        // The source's second reading before the deletion: after the identity and both folders' listings.
        {"mirror confirming read", "/share/list", 3, true, std::nullopt, true},
    };
    // The deepest folder, empty, goes first; its four folders are the first creations.
    drive.add_folder(kSharer, kSource + "/空目录");
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.site);
        // A target for each row keeps what an earlier run created or was given there out of the
        // next one.
        const auto target = kTarget + "/" + row.site;
        const auto root = target + "/剧集";
        // The target already holds a.mp4 with the source's md5 and the empty folder, so no
        // transfer or folder creation is needed and the run gets as far as deleting. x.tmp is not
        // in the source and matches the delete rule, so it serves both kinds of deletion.
        if (row.leftovers) {
            drive.add_file(kUser, root + "/a.mp4", 10, "md5-a");
            drive.add_folder(kUser, root + "/空目录");
            drive.add_file(kUser, root + "/x.tmp", 1, "tmp");
        }
        drive.clear_scripts();
        drive.clear_requests();
        drive.script({.path = row.path, .times = -1, .skip = row.skip, .errno_value = -6});
        auto input = share_input(kUser);
        input.source_selected_dirs = {kSource};
        input.target_path = target;
        input.full_sync = row.full_sync;
        input.sync_rules = row.rules;
        auto id = create(input);
        // Subscribed just before the run, so only the events of this row are counted.
        auto told = hub->subscribe();

        auto outcome = run(id);
        // An expired session fails the whole run with an error, while a refusal for space still
        // returns an outcome. The history must carry the same text.
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), file_api::kSessionExpiredError);
        auto done = last_run(id);
        EXPECT_EQ(done.status, "failed");
        EXPECT_EQ(done.error_message, std::string(file_api::kSessionExpiredError));
        // The expired answer is the last one: nothing is asked after it.
        EXPECT_EQ(drive.requests_to(row.path).size(), static_cast<std::size_t>(row.skip) + 1);
        // The last request of all went to this path, so after the expired answer the run did not
        // turn to another path either.
        EXPECT_EQ(drive.requests().back().path, row.path);
        int events_told = 0;
        while (auto event = told->try_next()) events_told += event->name == "baidu-session-expired";
        EXPECT_EQ(events_told, 1);
    }
}

}  // namespace
}  // namespace vextral::testing
