/*
 * Tests how share counters are stored as snapshots per account and read back by date, trend,
 * comparison and chart. The fixture pairs a real database with a fake clock: save_all moves the
 * clock to each local time and saves, so snapshot times follow the zone in force. A table of cases
 * runs in two time zones, each case under its own account in one shared database. The remaining
 * tests cover failed saves, times that collide, configuration, damaged rows, large snapshots and
 * the size of the files after cleanup.
 */
#include "share_monitor/share_monitor_db.h"

#include <ctime>
#include <functional>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/init_db.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

using namespace vextral;
using share_monitor::ShareMonitorDb;
using file_api::ShareRecordItem;
namespace vt = vextral::testing;

namespace {

// "YYYY-MM-DD HH:MM:SS" in the current zone as Unix seconds.
std::int64_t local_unix(const std::string& text) {
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    // The value -1 lets mktime decide whether daylight saving applies. Left at 0, 08:00 on 1 May
    // in New York would be read as winter time and come out an hour late.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// The other two counts are fixed multiples of v, so one number predicts all three: a view delta of
// 7 goes with a d delta of 14 and a t delta of 21.
ShareRecordItem record(std::int64_t share_id, std::int64_t v, std::string path = "/p", std::string shorturl = "s") {
    ShareRecordItem item;
    item.shareId = share_id;
    item.shorturl = std::move(shorturl);
    item.typicalPath = std::move(path);
    item.vCnt = v;
    item.dCnt = v * 2;
    item.tCnt = v * 3;
    item.status = 0;
    item.expiredType = 1;
    return item;
}

// One collection to save. Its time stays text until save_all converts it, so the same case means a
// different instant in each zone.
struct Save {
    std::string local_time;  // when the collection saves, in the test's zone
    std::vector<ShareRecordItem> records;
};

// Keeps the order it is given, so comparing the result with a list also checks how the deltas were
// sorted.
std::vector<std::int64_t> ids_of(const std::vector<share_monitor::ShareMetricsDelta>& deltas) {
    std::vector<std::int64_t> ids;
    for (const auto& delta : deltas) ids.push_back(delta.share_id);
    return ids;
}

std::vector<std::int64_t> times_of(const std::vector<share_monitor::GlobalTrendPoint>& points) {
    std::vector<std::int64_t> times;
    for (const auto& point : points) times.push_back(point.time);
    return times;
}

// Gives each test its own database folder. A store must be opened with store_at before save_all is
// used, because that call creates the clock which save_all advances.
class ShareMonitorStore : public ::testing::Test {
protected:
    ShareMonitorStore() { EXPECT_TRUE(db::init_db(dir_.path())); }

    // A store whose clock starts at `unix`.
    std::shared_ptr<ShareMonitorDb> store_at(std::int64_t unix) {
        // Replaces the shared clock, so save_all steers the store opened last. The database folder
        // stays the same, and earlier snapshots remain visible to a new store.
        clock_ = std::make_shared<runtime::FakeClock>(unix);
        auto store = ShareMonitorDb::create(dir_.path(), clock_);
        EXPECT_TRUE(store) << (store ? "" : store.error());
        return store.value_or(nullptr);
    }

    // Saves each collection at its local time; answers the snapshot times.
    std::vector<std::int64_t> save_all(ShareMonitorDb& store, std::int64_t uk, const std::vector<Save>& saves) {
        std::vector<std::int64_t> times;
        for (const auto& save : saves) {
            // Advances by the difference to the wanted time, so saves have to be listed in time
            // order for the clock to move forward.
            clock_->advance(std::chrono::seconds(local_unix(save.local_time) - clock_->unix_seconds()));
            auto saved = store.save_snapshot(uk, save.records);
            EXPECT_TRUE(saved) << (saved ? "" : saved.error());
            // A failed save still adds an entry, which keeps times[i] paired with saves[i].
            times.push_back(saved.value_or(0));
        }
        return times;
    }

    // Counts rows through a connection of its own, past the store, so a test sees what is really
    // in the table. The default condition "1" matches every row.
    std::int64_t rows(const std::string& where = "1") {
        auto connection = db::connection::open_db(dir_ / "vextral.db");
        // A failed query gives -1, which no real count can equal.
        return connection->query_int64("SELECT COUNT(*) FROM baidu_share_metrics_snapshots WHERE " + where).value_or(-1);
    }

    vt::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_;
};

// One scenario: what to save, and a check that receives the account used and the snapshot times in
// the order of the saves.
struct StoreCase {
    std::string name;
    std::vector<Save> saves;
    std::function<void(ShareMonitorDb&, std::int64_t uk, const std::vector<std::int64_t>& times)> check;
};

std::vector<Save> hourly(int count, const std::string& day) {
    std::vector<Save> saves;
    for (int i = 0; i < count; ++i) {
        // Collections are half an hour apart: i = 3 gives 01:30, and 31 of them run from 00:00 to
        // 15:00. A count above 48 would pass the end of the day. Every snapshot holds two rows,
        // which the cleanup case relies on.
        saves.push_back({fmt::format("{} {:02}:{:02}:00", day, i / 2, (i % 2) * 30), {record(1, i), record(2, i)}});
    }
    return saves;
}

const std::vector<StoreCase>& store_cases() {
    // Built once and used for both zones, which works because the cases hold dates as text and no
    // converted times.
    static const std::vector<StoreCase> cases = {
        {"local 23:59:59 belongs to its day, a second later to the next (a DST day in New York)",
         {{"2024-03-10 23:59:59", {record(1, 1)}}, {"2024-03-11 00:00:00", {record(1, 5)}}},
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>& times) {
             // New York skips an hour on 10 March, so that day lasts 23 hours. A day taken as
             // midnight plus 24 hours would end at 01:00 on the 11th and wrongly claim the second
             // snapshot.
             EXPECT_EQ(times[1] - times[0], 1);
             EXPECT_EQ(store.available_dates(uk).value(), (std::vector<std::string>{"2024-03-11", "2024-03-10"}));
             EXPECT_EQ(store.snapshot_at_date(uk, "2024-03-10")->snapshot_time, times[0]);
             EXPECT_EQ(store.snapshot_at_date(uk, "2024-03-11")->snapshot_time, times[1]);
             // A date without a snapshot of its own falls back to the latest one before it.
             EXPECT_EQ(store.snapshot_at_date(uk, "2024-03-12")->entries.at(0).v_cnt, 5);
         }},
        {"two collections on one day: the later counts and the day is listed once",
         {{"2024-05-01 08:00:00", {record(1, 1)}}, {"2024-05-01 20:00:00", {record(1, 7)}}},
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>& times) {
             EXPECT_EQ(store.available_dates(uk).value(), (std::vector<std::string>{"2024-05-01"}));
             auto same = store.compare_snapshots(uk, "2024-05-01", "2024-05-01").value();
             // Both sides resolve to the 20:00 snapshot, so the comparison is of one snapshot with
             // itself and the 08:00 one plays no part.
             EXPECT_EQ(same.time_a, times[1]);
             EXPECT_EQ(same.time_b, times[1]);
             ASSERT_EQ(same.deltas.size(), 1u);
             EXPECT_EQ(same.deltas[0].v_cnt_delta, 0);
             // The difference of totals carries time 0, not the time of either snapshot.
             EXPECT_EQ(same.global_delta.time, 0);
             EXPECT_EQ(same.global_delta.total_v_cnt, 0);
             // The total is 7, from the later collection; adding both collections of the day would
             // give 8.
             EXPECT_EQ(same.global_b.total_v_cnt, 7);
         }},
        {"a share only in B has zero deltas; a share_id twice in A counts twice, the later row is its base",
         {{"2024-06-01 10:00:00", {record(5, 1, "/a"), record(5, 3, "/a2")}},
          {"2024-06-02 10:00:00", {record(5, 10, "/b"), record(9, 4, "/only-b", "sb")}}},
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>&) {
             auto c = store.compare_snapshots(uk, "2024-06-01", "2024-06-02").value();
             // Share 9 is missing from A and is still listed, with zero deltas instead of its full
             // count of 4.
             ASSERT_EQ(ids_of(c.deltas), (std::vector<std::int64_t>{9, 5}));
             EXPECT_EQ(c.deltas[0].shorturl, "sb");
             EXPECT_EQ(c.deltas[0].typical_path, "/only-b");
             EXPECT_EQ(c.deltas[0].v_cnt_delta, 0);
             // The path comes from the later row in A, although B has "/b" for the same share.
             EXPECT_EQ(c.deltas[1].typical_path, "/a2");
             // Measured from the later row: 10 - 3 = 7 views, and 30 - 9 = 21 for the t count.
             EXPECT_EQ(c.deltas[1].v_cnt_delta, 7);
             EXPECT_EQ(c.deltas[1].t_cnt_delta, 21);
             EXPECT_EQ(c.entries_a.size(), 2u);
             // Totals add up rows, not distinct shares: 1 + 3 = 4 in A and 10 + 4 = 14 in B. The
             // global delta of 10 therefore differs from the sum of the share deltas, which is 7 +
             // 0.
             EXPECT_EQ(c.global_a.total_v_cnt, 4);
             EXPECT_EQ(c.global_b.total_v_cnt, 14);
             EXPECT_EQ(c.global_delta.total_v_cnt, 10);
             EXPECT_EQ(c.global_delta.total_d_cnt, 20);
         }},
        {"deltas run by share_id, largest first, whatever the order of either snapshot",
         {{"2024-08-01 09:00:00", {record(3, 1), record(100, 1), record(-5, 1), record(42, 1)}},
          {"2024-08-02 09:00:00", {record(42, 2), record(-5, 2), record(7, 2), record(100, 2)}}},
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>&) {
             auto c = store.compare_snapshots(uk, "2024-08-01", "2024-08-02").value();
             // The result is the union of both sides: 3 exists only in A and 7 only in B. Ids
             // compare as signed numbers, so -5 comes last.
             EXPECT_EQ(ids_of(c.deltas), (std::vector<std::int64_t>{100, 42, 7, 3, -5}));
             EXPECT_EQ(c.entries_b.at(0).share_id, 42);  // as read: in the order saved
         }},
        {"cleanup keeps the newest 30 of 31 snapshots; -1 keeps all, 0 none",
         hourly(31, "2024-09-01"),
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>& times) {
             // Opened after the saves, so it holds what cleanup logs and nothing from saving.
             vt::LogCapture log;
             using Removed = std::pair<std::int64_t, std::int64_t>;  // snapshots, rows
             auto removed = [&](std::int64_t keep) {
                 auto done = store.cleanup_snapshots(uk, keep).value();
                 return Removed{done.snapshots, done.rows};
             };
             EXPECT_EQ(removed(-1), Removed(0, 0));
             // 31 snapshots less the 30 kept leaves one to remove, with its two rows. The same
             // call again finds nothing more to do.
             EXPECT_EQ(removed(30), Removed(1, 2));
             EXPECT_EQ(removed(30), Removed(0, 0));
             auto left = times_of(store.global_trend(uk, 0, times.back()).value());
             // The missing time is the first one, so the oldest snapshot went.
             EXPECT_EQ(left, std::vector<std::int64_t>(times.begin() + 1, times.end()));
             // Three cleanups have run by now and one message exists: those that removed nothing
             // stayed silent. The number in the message counts rows, not snapshots.
             EXPECT_EQ(log.records(), (std::vector<std::string>{fmt::format(
                                          "[vextral::common::share_monitor][WARN] 清理了 2 条旧快照数据 (account_uk={})", uk)}));
             // Keeping 0 removes the remaining 30 snapshots with two rows each, 60 in all.
             EXPECT_EQ(removed(0), Removed(30, 60));
             EXPECT_TRUE(store.available_dates(uk)->empty());
         }},
        {"an empty list adds no snapshot and no date",
         {{"2024-07-01 12:00:00", {}}},
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>& times) {
             // The save itself succeeded and answered a time, yet no reader may find a snapshot
             // there.
             EXPECT_TRUE(store.available_dates(uk)->empty());
             EXPECT_TRUE(store.global_trend(uk, 0, times[0])->empty());
             EXPECT_FALSE(store.snapshot_at_date(uk, "2024-07-01"));
         }},
        {"a date before the first snapshot, or not written YYYY-MM-DD, has no snapshot",
         {{"2024-10-05 12:00:00", {record(1, 1)}}},
         [](ShareMonitorDb& store, std::int64_t uk, const std::vector<std::int64_t>&) {
             // Nothing was saved on or before 4 October, so side A has no snapshot to fall back to
             // and the whole comparison fails.
             EXPECT_FALSE(store.compare_snapshots(uk, "2024-10-04", "2024-10-05"));
             EXPECT_FALSE(store.compare_snapshots(uk, "2024/10/05", "2024-10-05"));
             // Side B falls back from the 6th to the snapshot of the 5th, so this comparison
             // succeeds.
             EXPECT_TRUE(store.compare_snapshots(uk, "2024-10-05", "2024-10-06"));
         }},
    };
    return cases;
}

// Adds a zone name as the test parameter to the plain store fixture.
class ShareMonitorDates : public ShareMonitorStore, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(ShareMonitorDates, EdgeCasesOfSnapshotsDatesAndCleanup) {
    // Must be in place before the first call of local_unix, which converts in the current zone.
    vt::TimeZone zone(GetParam().c_str());
    std::int64_t uk = 0;
    for (const auto& c : store_cases()) {
        SCOPED_TRACE(c.name);
        // Starting an hour ahead of the first save makes the first advance in save_all 3600 s, so
        // it never has to move the clock back.
        auto store = store_at(local_unix(c.saves.front().local_time) - 3600);
        // A new account per case keeps the snapshots of earlier cases, which stay in the same
        // database, out of its results.
        auto times = save_all(*store, ++uk, c.saves);
        c.check(*store, uk, times);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the zone name with
// its slash cannot serve as the suffix.
INSTANTIATE_TEST_SUITE_P(TwoZones, ShareMonitorDates, ::testing::Values("Asia/Shanghai", "America/New_York"),
                         [](const auto& info) { return info.param == "Asia/Shanghai" ? "Shanghai" : "NewYork"; });

TEST_F(ShareMonitorStore, AFailedSaveLeavesNoRowAndTheNextSaveWorks) {
    auto store = store_at(1'700'000'000);
    {
        // The block closes this connection before the store writes; the trigger stays in the
        // database.
        auto connection = db::connection::open_db(dir_ / "vextral.db");
        ASSERT_TRUE(connection->exec("CREATE TRIGGER abort_5000 BEFORE INSERT ON baidu_share_metrics_snapshots "
                                     "WHEN NEW.share_id = 5000 BEGIN SELECT RAISE(ABORT, 'row 5000 refused'); END;"));
    }
    std::vector<ShareRecordItem> records;
    // Row 5000 sits in the middle, so thousands of rows come before the refused one. Finding 0
    // rows afterwards shows that the snapshot is saved as a whole or not at all.
    for (int i = 1; i <= 10'000; ++i) records.push_back(record(i, i));
    auto failed = store->save_snapshot(1, records);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("row 5000 refused"), std::string::npos) << failed.error();
    EXPECT_EQ(rows(), 0);

    // Cuts the list to ids 1 to 4,000, which the trigger does not refuse; the same store must be
    // able to save again after the failure.
    records.resize(4'000);
    EXPECT_TRUE(store->save_snapshot(1, records));
    EXPECT_EQ(rows(), 4'000);
}

TEST_F(ShareMonitorStore, TwoSavesWithinOneSecondAreTwoSnapshots) {
    auto store = store_at(1'700'000'000);
    vt::LogCapture log;
    auto first = store->save_snapshot(7, {record(1, 1), record(2, 2)});
    auto second = store->save_snapshot(7, {record(1, 10)});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 1'700'000'000);
    // The clock has not moved, so the second save takes the next free second, one later than the
    // clock shows. Sharing the time would merge both into one snapshot with a total of 13.
    EXPECT_EQ(*second, 1'700'000'001);
    auto trend = store->global_trend(7, 0, 1'800'000'000).value();
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(trend[0].total_v_cnt, 3);
    EXPECT_EQ(trend[1].total_v_cnt, 10);
    // Another account's snapshot still takes the clock's time.
    EXPECT_EQ(store->save_snapshot(8, {record(1, 1)}).value(), 1'700'000'000);
    EXPECT_EQ(log.messages().front(), "保存快照成功: account_uk=7, 2 条记录, snapshot_time=1700000000");
}

TEST_F(ShareMonitorStore, ConfigurationReadsBackAsSaved) {
    auto store = store_at(1'700'000'000);
    // An account without a configuration is a success with no value, not an error.
    EXPECT_EQ(store->get_config(5).value(), std::nullopt);
    ASSERT_TRUE(store->save_config({5, true, 1800}));
    clock_->advance(std::chrono::seconds(60));
    ASSERT_TRUE(store->save_config({5, false, 7200}));
    auto config = store->get_config(5).value();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->account_uk, 5);
    EXPECT_FALSE(config->enabled);
    EXPECT_EQ(config->interval_seconds, 7200);
    auto connection = db::connection::open_db(dir_ / "vextral.db");
    // The second save replaces the whole row: even created_at moves on by the 60 s the clock
    // advanced.
    EXPECT_EQ(connection->query_int64("SELECT created_at FROM baidu_share_monitor_config").value(), 1'700'000'060);
}

TEST_F(ShareMonitorStore, ChartRowsOfOneShareOrAllInTimeOrder) {
    auto store = store_at(1'700'000'000);
    // The two snapshots list their shares in opposite order, so the check below can tell the order
    // of saving from a sort by id.
    ASSERT_TRUE(store->save_snapshot(3, {record(20, 1), record(10, 2)}));
    clock_->advance(std::chrono::seconds(100));
    ASSERT_TRUE(store->save_snapshot(3, {record(10, 3), record(20, 4)}));
    auto all = store->chart_data(3, 0, 1'800'000'000, std::nullopt).value();
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    for (const auto& [time, entry] : all) seen.emplace_back(time - 1'700'000'000, entry.share_id);
    // Rows run by time first, then in the order saved within one snapshot: 20 before 10 at the
    // start, 10 before 20 after 100 s.
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 20}, {0, 10}, {100, 10}, {100, 20}}));
    auto one = store->chart_data(3, 0, 1'800'000'000, 20).value();
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].second.v_cnt, 4);
    // The range lies strictly between the two snapshots and so holds neither.
    EXPECT_TRUE(store->chart_data(3, 1'700'000'001, 1'700'000'099, std::nullopt)->empty());
    // A damaged row (a text where a count belongs, a NULL path) is left out, not read as 0.
    auto connection = db::connection::open_db(dir_ / "vextral.db");
    // Both rows belong to share 20 and fall at 50 s, inside the range queried next; had either
    // been accepted, the count would exceed 2.
    ASSERT_TRUE(connection->exec("INSERT INTO baidu_share_metrics_snapshots (account_uk, snapshot_time, share_id, shorturl, "
                                 "typical_path, status, expired_type, v_cnt, d_cnt, t_cnt, created_at) VALUES "
                                 "(3, 1700000050, 20, 's', '/p', 0, 1, 'many', 0, 0, 1), "
                                 "(3, 1700000050, 20, 's', NULL, 0, 1, 1, 0, 0, 1)"));
    EXPECT_EQ(store->chart_data(3, 0, 1'800'000'000, 20)->size(), 2u);
    // Start and end are the same second and the row is still found, so both ends of the range are
    // inclusive.
    EXPECT_EQ(store->chart_data(3, 1'700'000'100, 1'700'000'100, 10)->size(), 1u);
}

// Rows are written many to a statement: every row keeps its own values and the
// order it was handed in, on both sides of each statement's boundary.
TEST_F(ShareMonitorStore, EveryRowOfASnapshotIsStoredAsHandedInWhateverItsSize) {
    auto store = store_at(1'700'000'000);
    std::int64_t uk = 0;
    // Sizes just below, at and just above 100 catch a row lost or doubled at such a border; 250
    // adds a last part that is not full.
    for (int count : {1, 99, 100, 101, 250}) {
        std::vector<ShareRecordItem> records;
        for (int i = 0; i < count; ++i) {
            // Ids fall as i rises, so rows that came back sorted by id would be in reverse and
            // fail the comparison.
            auto item = record(10'000 - i, i, fmt::format("/分享/{}", i), fmt::format("s{}", i));
            // Status and expired type vary from row to row, so a value written to a neighbouring
            // row or column does not pass unnoticed.
            item.status = i % 3;
            item.expiredType = -i;
            records.push_back(std::move(item));
        }
        ASSERT_TRUE(store->save_snapshot(++uk, records));
        auto stored = store->chart_data(uk, 0, 1'800'000'000, std::nullopt).value();
        ASSERT_EQ(stored.size(), records.size()) << count;
        for (int i = 0; i < count; ++i) {
            const auto& [time, entry] = stored[static_cast<std::size_t>(i)];
            const auto& sent = records[static_cast<std::size_t>(i)];
            EXPECT_EQ(time, 1'700'000'000);
            // Compares all eight fields at once, by position, so the two lists must name them in
            // the same order.
            EXPECT_EQ(std::tie(entry.share_id, entry.shorturl, entry.typical_path, entry.status, entry.expired_type,
                               entry.v_cnt, entry.d_cnt, entry.t_cnt),
                      std::tie(sent.shareId, sent.shorturl, sent.typicalPath, sent.status, sent.expiredType, sent.vCnt,
                               sent.dCnt, sent.tCnt))
                << count << " rows, row " << i;
        }
    }
    // The five sizes went to accounts 1 to 5, 551 rows in all; a row stored under a wrong account
    // or twice would upset the sum.
    EXPECT_EQ(rows("account_uk <= 5"), 1 + 99 + 100 + 101 + 250);
}

TEST_F(ShareMonitorStore, CleaningUpSnapshotsShrinksTheDatabaseFiles) {
    auto store = store_at(1'700'000'000);
    std::vector<ShareRecordItem> records;
    // Long paths give the table real bulk: 200 rows of 201 characters for 20 days come to about
    // 800 KB of path text alone.
    for (std::int64_t id = 1; id <= 200; ++id) records.push_back(record(id, id, "/" + std::string(200, 'p')));
    std::vector<Save> saves;
    for (int day = 1; day <= 20; ++day) saves.push_back({fmt::format("2024-05-{:02} 12:00:00", day), records});
    save_all(*store, 1, saves);
    // Adds the write-ahead log to the main file, since recent writes may still be there. A log
    // file that does not exist counts as 0.
    auto on_disk = [&] {
        std::error_code ec;
        auto wal = std::filesystem::file_size(dir_ / "vextral.db-wal", ec);
        return std::filesystem::file_size(dir_ / "vextral.db") + (ec ? 0 : wal);
    };
    auto before = on_disk();
    auto cleanup = store->cleanup_snapshots(1, 1).value();
    EXPECT_EQ(cleanup.snapshots, 19);
    EXPECT_EQ(cleanup.rows, 19 * 200);
    // Deleting rows in SQLite leaves free pages inside the file, so falling below a quarter takes
    // more than the delete. One day in twenty remains, which leaves ample margin for that bound.
    EXPECT_LT(on_disk(), before / 4) << before;
    EXPECT_EQ(rows(), 200);
}
