/*
 * Runs the share record, share cancel and share monitor commands against a fake drive and a
 * monitor database in a temp directory. A collection reads an account's share records page by page
 * and stores them as one snapshot, which the date, trend, chart and comparison commands then read
 * back. Snapshots are stamped from the fake clock, so tests that need several dates move the clock
 * between saves. Scripted answers make chosen requests fail, stall or return odd bodies, and the
 * tests then check both the error text and that nothing was stored.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/drive_clients.h"
#include "share_monitor/share_monitor_db.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "support/command_caller.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace vextral;
using vextral::testing::Answer;
using vextral::testing::quoted;
namespace vt = vextral::testing;

namespace {

constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86'400;

// "...&num=100&page=N&": the query prefix of one page of share records.
std::string records_page(int page) {
    // The closing ampersand keeps the prefix to one page: "page=2&" does not match "page=20&".
    return fmt::format("channel=chunlei&clienttype=0&app_id=250528&web=1&num=100&page={}&", page);
}

// Two accounts, uk 11 and uk 22, let a test show that work on one leaves the other alone. The
// caller is declared last and so destroyed first, while the drive, the clock and the directory
// still exist.
class ShareCommands : public ::testing::Test {
protected:
    ShareCommands() {
        drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
        drive.add_account({.bduss = "b2", .stoken = "s2", .uk = 22, .username = "bob", .bdstoken = "t2"});
        auto& services = caller.services();
        // The origin and the clock are in place before the drive clients are installed, so
        // whatever the installer reads from the services is already the test's own.
        services.settings.drive_origin = drive.origin();
        services.clock = clock;
        app::install_drive_clients(services);
        EXPECT_TRUE(db::init_db(dir.path()));
        services.share_monitor_db = share_monitor::ShareMonitorDb::create(dir.path(), clock).value();
    }

    // Adds the credentials of account n, named as in the constructor: account 2 gives "b2" and
    // "s2". The uk is not added, so commands that need it get it through the first argument.
    static nlohmann::json cookies(nlohmann::json more = nlohmann::json::object(), int account = 1) {
        more["bduss"] = fmt::format("b{}", account);
        more["stoken"] = fmt::format("s{}", account);
        return more;
    }

    // Picks the cookies that belong to the uk: 11 uses account 1, any other value account 2.
    Answer collect(std::int64_t uk = 11) {
        return caller.call("collect_share_snapshot", cookies({{"accountUk", uk}}, uk == 11 ? 1 : 2));
    }

    // A failed command answers with a JSON string, so it is parsed to drop the quotes and escapes
    // before the text is compared.
    std::string error_of(const Answer& answer) {
        EXPECT_FALSE(answer.ok) << answer.json;
        return nlohmann::json::parse(answer.json).get<std::string>();
    }

    vt::TempDir dir;
    std::shared_ptr<runtime::FakeClock> clock = std::make_shared<runtime::FakeClock>(kNow);
    fakes::FakeDrive drive;
    vt::CommandCaller caller;
};

TEST_F(ShareCommands, ShareRecordsAskForTheFirstHundredByDefaultAndPassDriveErrnosOn) {
    drive.add_share_records(3, 11);
    // Leaving num and page out and sending them as null must both give 100 records from page 1.
    for (auto args : {cookies(), cookies({{"num", nullptr}, {"page", nullptr}})}) {
        auto page = caller.result("get_share_record", args);
        EXPECT_EQ(page["count"], 3);
        EXPECT_EQ(page["list"].size(), 3u);
        EXPECT_EQ(drive.requests_to("/share/record").back().query,
                  "channel=chunlei&clienttype=0&app_id=250528&web=1&num=100&page=1&order=ctime&desc=1&is_batch=1");
    }
    // Three records in pages of two leave one for page 2.
    auto second = caller.result("get_share_record", cookies({{"num", 2}, {"page", 2}}));
    EXPECT_EQ(second["list"].size(), 1u);
    // The result keeps the order of its keys, so this pins the order as well as the names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : second["list"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"shareId", "shorturl", "shortlink", "passwd", "ctime", "status",
                                              "typicalPath", "vCnt", "dCnt", "tCnt", "expiredType", "expiredTime",
                                              "fsIds"}));

    // An errno reported by the drive is not a failed command: the answer is a success that carries
    // the errno, with the other fields empty or zero.
    drive.script({.path = "/share/record", .errno_value = -6});
    EXPECT_EQ(caller.call("get_share_record", cookies()),
              (Answer{true, R"({"errno":-6,"count":0,"list":[],"nextpage":0})"}));
}

TEST_F(ShareCommands, CancellingSendsTheIdsAsOneEncodedListAndAnswersTheDrivesErrno) {
    vt::LogCapture log;
    drive.script({.path = "/share/cancel", .errno_value = 0});
    EXPECT_EQ(caller.call("cancel_share_links", cookies({{"bdstoken", "t1"}, {"shareidList", {12, 34}}})),
              (Answer{true, R"({"errno":0})"}));
    // Decoded, the body is shareid_list=[12,34]: one JSON list in one form field, not one field
    // for each id.
    EXPECT_EQ(drive.requests_to("/share/cancel").back().body, "shareid_list=%5B12%2C34%5D");
    EXPECT_EQ(drive.requests_to("/share/cancel").back().query,
              "channel=chunlei&bdstoken=t1&clienttype=0&app_id=250528&web=1");

    // An empty list is still sent, as "[]", and not answered locally.
    EXPECT_EQ(caller.call("cancel_share_links", cookies({{"bdstoken", "t1"}, {"shareidList", nlohmann::json::array()}})),
              (Answer{true, R"({"errno":0})"}));
    EXPECT_EQ(drive.requests_to("/share/cancel").back().body, "shareid_list=%5B%5D");

    drive.script({.path = "/share/cancel", .errno_value = -7});
    EXPECT_EQ(caller.call("cancel_share_links", cookies({{"bdstoken", "t1"}, {"shareidList", {5}}})),
              (Answer{true, R"({"errno":-7})"}));
    auto records = log.records();
    EXPECT_EQ(std::count(records.begin(), records.end(),
                         "[vextral::file_api][ERROR] 取消分享失败: errno=-7 (该分享已删除或已取消), body={\"errno\":-7}"),
              1);

    // A body without errno must count as a failure, not be read as errno 0.
    drive.script({.path = "/share/cancel", .body = R"({"request_id":1})"});
    EXPECT_TRUE(error_of(caller.call("cancel_share_links", cookies({{"bdstoken", "t1"}, {"shareidList", {5}}})))
                    .starts_with("取消分享失败: 解析取消分享响应失败: missing field `errno`"));

    // The text "12" is not converted to a number. The unchanged request count shows that the
    // refusal came before anything was sent.
    auto sent = drive.requests_to("/share/cancel").size();
    auto refused = error_of(caller.call("cancel_share_links", cookies({{"bdstoken", "t1"}, {"shareidList", {"12"}}})));
    EXPECT_NE(refused.find("shareidList"), std::string::npos) << refused;
    EXPECT_EQ(drive.requests_to("/share/cancel").size(), sent);
}

TEST_F(ShareCommands, ACollectionReadsEveryPageIntoOneSnapshot) {
    // At 100 records a page this is 200 full pages and one of 50, hence the 201 requests below.
    drive.add_share_records(20'050, 11);
    vt::LogCapture log;
    EXPECT_EQ(collect(), (Answer{true, "20050"}));
    EXPECT_EQ(drive.requests_to("/share/record").size(), 201u);
    auto dates = caller.result("get_share_monitor_available_dates", {{"accountUk", 11}});
    EXPECT_EQ(dates.size(), 1u);
    auto trend = caller.result("get_share_monitor_global_trend", {{"accountUk", 11}});
    ASSERT_EQ(trend.size(), 1u);
    // A collection takes many requests but has one time, so its rows form a single point in the
    // trend.
    EXPECT_EQ(trend[0]["time"], kNow);
    auto messages = log.messages();
    EXPECT_EQ(messages.front(), "开始采集分享快照: account_uk=11");
    EXPECT_EQ(messages.back(), "采集分享快照完成: account_uk=11, 20050 条记录");
}

TEST_F(ShareCommands, ACollectionThatCannotReachTheLastPageSavesNothing) {
    drive.add_share_records(250, 11);
    // The drive says there is more but gives nothing: the 50 shares of page 3 are not read.
    drive.script({.path = "/share/record", .query_prefix = records_page(3),
                  .body = R"({"errno":0,"count":250,"list":[],"nextpage":4,"request_id":1})"});
    // Pages 1 and 2 had already delivered 200 records. They are dropped, because a partial
    // snapshot would look like a fall in the account's totals.
    EXPECT_EQ(collect(), (Answer{false, quoted("采集快照失败: 分享记录第 3 页为空却标明还有更多，未能列完")}));
    EXPECT_EQ(caller.result("get_share_monitor_available_dates", {{"accountUk", 11}}), nlohmann::ordered_json::array());
}

TEST_F(ShareCommands, AFailedPageWritesNothing) {
    drive.add_share_records(250, 11);
    // Page 3 answers with an errno, and the message carries only that number. The unreadable page
    // 2 further down is a different failure, and its message names the page.
    drive.script({.path = "/share/record", .query_prefix = records_page(3), .errno_value = -6});
    EXPECT_EQ(collect(), (Answer{false, quoted("采集快照失败: errno=-6")}));
    drive.script({.path = "/share/record", .query_prefix = records_page(2), .body = "<html>",
                  .content_type = "text/html"});
    EXPECT_TRUE(error_of(collect()).starts_with("采集快照失败（第2页）: 解析分享记录响应失败: "));
    EXPECT_EQ(caller.result("get_share_monitor_available_dates", {{"accountUk", 11}}), nlohmann::ordered_json::array());

    // With the scripts gone the same account collects all 250, so the earlier failures left
    // nothing that blocks a retry.
    drive.clear_scripts();
    EXPECT_EQ(collect(), (Answer{true, "250"}));
    // An account without shares succeeds with 0, and the next line shows that no date appears for
    // it.
    EXPECT_EQ(collect(22), (Answer{true, "0"}));
    EXPECT_EQ(caller.result("get_share_monitor_available_dates", {{"accountUk", 22}}), nlohmann::ordered_json::array());
}

TEST_F(ShareCommands, OneCollectionPerAccountAtATimeWhileAccountsRunSideBySide) {
    drive.add_share_records(2, 11);
    drive.add_share_records(3, 22);
    // Holds the first record request open, which keeps account 11's collection running for as long
    // as the test needs.
    drive.script({.path = "/share/record", .stall = true});
    // Runs on its own thread because the call blocks until the stall is released. The loop after
    // it waits for the request to reach the drive, so the next collect is certain to overlap.
    auto stalled = std::async(std::launch::async, [&] { return collect(11); });
    while (drive.requests_to("/share/record").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The second collection is refused at once and does not queue behind the first, while account
    // 22 finishes even though account 11 is still held.
    EXPECT_EQ(collect(11), (Answer{false, quoted("采集快照失败: 该账户正在采集，请稍后")}));
    EXPECT_EQ(collect(22), (Answer{true, "3"}));

    drive.release_stalled();
    // The stalled request ends as a failure on page 1. The collection after it succeeds, so the
    // account's mark must be cleared on failure as well as on success.
    EXPECT_TRUE(error_of(stalled.get()).starts_with("采集快照失败（第1页）: "));
    EXPECT_EQ(collect(11), (Answer{true, "2"}));
    // The timer and the button within one second: two snapshots, never one doubled.
    EXPECT_EQ(collect(11), (Answer{true, "2"}));
    // The end lies ten seconds past kNow, so a second snapshot stamped slightly after the first
    // still falls inside the range.
    auto trend = caller.result("get_share_monitor_global_trend", {{"accountUk", 11}, {"endTime", kNow + 10}});
    ASSERT_EQ(trend.size(), 2u);
    // Equal totals show that neither snapshot took in the other's rows.
    EXPECT_EQ(trend[0]["total_t_cnt"], trend[1]["total_t_cnt"]);
}

TEST_F(ShareCommands, EachBoundOfTheRangeDefaultsOnItsOwn) {
    // Snapshots are written straight to the store, so their times can be chosen without any drive
    // traffic.
    auto& store = *caller.services().share_monitor_db;
    const std::vector<std::int64_t> saved = {kNow, kNow + 5 * kDay, kNow + 20 * kDay, kNow + 35 * kDay, kNow + 40 * kDay};
    for (auto at : saved) {
        // Moves the clock by the distance to the next time. The list is ascending and starts at
        // the clock's own start, so the steps are 0, 5, 15, 15 and 5 days.
        clock->advance(std::chrono::seconds(at - clock->unix_seconds()));
        file_api::ShareRecordItem item;
        item.shareId = 1;
        ASSERT_TRUE(store.save_snapshot(11, {item}));
    }
    auto now = kNow + 41 * kDay;
    clock->advance(std::chrono::seconds(now - clock->unix_seconds()));
    // Asks the trend and the chart for the same range and requires the same times from both, so
    // each expectation below covers two commands. An empty argument arrives as null and becomes an
    // object at the first assignment.
    auto times = [&](nlohmann::json range) {
        range["accountUk"] = 11;
        std::vector<std::int64_t> seen;
        for (const auto& point : caller.result("get_share_monitor_global_trend", range)) seen.push_back(point["time"]);
        std::vector<std::int64_t> charted;
        range["shareId"] = 1;
        for (const auto& row : caller.result("get_share_monitor_chart_data", range)) charted.push_back(row[0]);
        EXPECT_EQ(seen, charted);
        return seen;
    };
    // Now is day 41, so the default start is day 11: days 0 and 5 fall out, and days 20, 35 and 40
    // stay.
    EXPECT_EQ(times({}), (std::vector<std::int64_t>{saved[2], saved[3], saved[4]}));
    EXPECT_EQ(times({{"startTime", nullptr}, {"endTime", nullptr}}), times({}));
    EXPECT_EQ(times({{"startTime", 0}}), saved);
    // An end without a start still begins 30 days before now, not 30 days before the end.
    EXPECT_EQ(times({{"endTime", now - 10 * kDay}}), (std::vector<std::int64_t>{saved[2]}));
    EXPECT_TRUE(times({{"startTime", now}}).empty());
    // An unknown share gives an empty chart, not an error.
    EXPECT_TRUE(caller.result("get_share_monitor_chart_data", {{"accountUk", 11}, {"shareId", 2}}).empty());
}

TEST_F(ShareCommands, ConfigurationIsNullUntilSavedAndItsIntervalHasAFloor) {
    EXPECT_EQ(caller.call("get_share_monitor_config", {{"accountUk", 11}}), (Answer{true, "null"}));
    auto config = [](std::int64_t interval) {
        return nlohmann::json{{"config", {{"account_uk", 11}, {"enabled", true}, {"interval_seconds", interval}}}};
    };
    // 59 is the value just under the floor. Zero and a negative interval must fail with the same
    // message, and the null read afterwards shows that no refused value was kept.
    for (auto interval : {59, 0, -3600}) {
        EXPECT_EQ(caller.call("save_share_monitor_config", config(interval)),
                  (Answer{false, quoted("保存监控配置失败: 采集间隔不能小于60秒")}));
    }
    EXPECT_EQ(caller.call("get_share_monitor_config", {{"accountUk", 11}}), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("save_share_monitor_config", config(60)), (Answer{true, "null"}));
    EXPECT_EQ(caller.call("get_share_monitor_config", {{"accountUk", 11}}),
              (Answer{true, R"({"account_uk":11,"enabled":true,"interval_seconds":60})"}));

    // The number 1 is not accepted for a boolean, and a missing interval gets no default.
    for (const auto& bad : {nlohmann::json{{"account_uk", 11}, {"enabled", 1}, {"interval_seconds", 60}},
                            nlohmann::json{{"account_uk", 11}, {"enabled", true}}}) {
        auto refused = error_of(caller.call("save_share_monitor_config", {{"config", bad}}));
        EXPECT_NE(refused.find("config"), std::string::npos) << refused;
    }
    // A fractional account number is refused, not cut down to 1.
    EXPECT_FALSE(caller.call("get_share_monitor_config", {{"accountUk", 1.5}}).ok);
}

TEST_F(ShareCommands, ComparisonAndCleanupThroughTheTable) {
    drive.add_share_records(2, 11);
    ASSERT_TRUE(collect().ok);
    auto dates = caller.result("get_share_monitor_available_dates", {{"accountUk", 11}});
    ASSERT_EQ(dates.size(), 1u);
    auto day = dates[0].get<std::string>();
    // Comparing a day with itself needs only one snapshot and must give zero for every difference.
    auto comparison = caller.result("get_share_monitor_comparison", {{"accountUk", 11}, {"dateA", day}, {"dateB", day}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : comparison.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"time_a", "time_b", "entries_a", "entries_b", "deltas", "global_a",
                                              "global_b", "global_delta"}));
    EXPECT_EQ(comparison["global_delta"].dump(), R"({"time":0,"total_v_cnt":0,"total_d_cnt":0,"total_t_cnt":0})");
    EXPECT_EQ(comparison["entries_a"][0].dump(),
              R"({"share_id":90001,"shorturl":"1rec90001","typical_path":"/分享/文件001.txt","status":0,)"
              R"("expired_type":1,"v_cnt":3,"d_cnt":2,"t_cnt":1})");
    // A date without a snapshot is an error here, unlike an empty range in the trend, which gives
    // an empty list.
    EXPECT_TRUE(error_of(caller.call("get_share_monitor_comparison",
                                     {{"accountUk", 11}, {"dateA", "2000-01-01"}, {"dateB", day}}))
                    .starts_with("获取快照对比失败: "));

    auto chart = caller.result("get_share_monitor_chart_data", {{"accountUk", 11}, {"shareId", 90001}});
    ASSERT_EQ(chart.size(), 1u);
    // Each chart row is a pair: the snapshot time first, then the share's entry.
    EXPECT_EQ(chart[0][0], kNow);
    EXPECT_EQ(chart[0][1]["share_id"], 90001);

    // The one snapshot saved above is removed, and the answer counts it.
    EXPECT_EQ(caller.call("cleanup_share_monitor_snapshots", {{"accountUk", 11}, {"keepCount", 0}}), (Answer{true, "1"}));
    EXPECT_EQ(caller.result("get_share_monitor_available_dates", {{"accountUk", 11}}), nlohmann::ordered_json::array());
}

}  // namespace
