// Share monitor figures, each a ratio against a bare baseline in the same run:
//  1. save_snapshot of 10,000 records against a bare prepared insert loop in
//     one transaction into the same table (target at most 1.3x);
//  2. collect_share_snapshot of 100 pages from the fake drive, through the
//     command table, against 100 bare sequential list_share_records calls
//     (target at most 1.3x);
//  3. get_share_monitor_chart_data of one share among many shares x 720 hourly
//     snapshots, through the command table, against a bare select of the same
//     720 rows written to JSON from a table that holds only them (target at
//     most 2x).
// "--short" (the test suite's mode) runs fewer rounds and 200 shares in 3.
// instead of 1,000. Exits 1 when a run fails; times are reported, never asserted.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "app/drive_clients.h"
#include "app/command_table.h"
#include "app/registry.h"
#include "share_monitor/share_monitor_db.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "platform/log_setup.h"
#include "support/temp_dir.h"
#include "figure.h"

using namespace vextral;
using Steady = std::chrono::steady_clock;

namespace {

// Ten bound values fill eleven columns, since ?2 serves as both snapshot_time and created_at. Both
// bare_insert and fill_snapshots bind by these positions, so a change of order here must be made
// in both.
constexpr std::string_view kInsert =
    "INSERT INTO baidu_share_metrics_snapshots (account_uk, snapshot_time, share_id, shorturl, typical_path, status, "
    "expired_type, v_cnt, d_cnt, t_cnt, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?2)";

double seconds_since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// Takes a copy because it sorts, and needs at least one value. An even count gives the upper of
// the two middle values: of 4 rounds, the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each record differs in id, short URL and path, and the counts follow from the index: record 7
// gets share id 50000000007, a path ending in 00007.zip and the counts 21, 14 and 7.
std::vector<file_api::ShareRecordItem> records(int count) {
    std::vector<file_api::ShareRecordItem> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& r = list[static_cast<std::size_t>(i)];
        r.shareId = 50'000'000'000 + i;
        r.shorturl = fmt::format("1abcdefg{}", i);
        r.typicalPath = fmt::format("/我的分享/资料 {:05}.zip", i);
        r.vCnt = i * 3;
        r.dCnt = i * 2;
        r.tCnt = i;
        r.expiredType = 1;
    }
    return list;
}

// The same rows with the plain C API: one transaction, one prepared insert.
bool bare_insert(sqlite3* db, std::int64_t uk, std::int64_t time, const std::vector<file_api::ShareRecordItem>& list) {
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, kInsert.data(), static_cast<int>(kInsert.size()), &insert, nullptr) == SQLITE_OK;
    for (const auto& r : list) {
        // The first failure, be it in BEGIN, the prepare or a step, ends the inserts and leads to
        // the rollback below.
        if (!ok) break;
        sqlite3_bind_int64(insert, 1, uk);
        sqlite3_bind_int64(insert, 2, time);
        sqlite3_bind_int64(insert, 3, r.shareId);
        sqlite3_bind_text(insert, 4, r.shorturl.c_str(), static_cast<int>(r.shorturl.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, r.typicalPath.c_str(), static_cast<int>(r.typicalPath.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, r.status);
        sqlite3_bind_int64(insert, 7, r.expiredType);
        sqlite3_bind_int64(insert, 8, r.vCnt);
        sqlite3_bind_int64(insert, 9, r.dCnt);
        sqlite3_bind_int64(insert, 10, r.tCnt);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // The statement must be reset before the next record's values can be bound; the old
        // bindings stay but are all overwritten.
        sqlite3_reset(insert);
    }
    // Finalizing a null statement does nothing, so this also covers a failed prepare.
    sqlite3_finalize(insert);
    // A rollback can itself succeed, so ok is tested again to make the result false after a failed
    // insert.
    return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

// The program's services on a fresh database, called through the command table.
struct Program {
    // The order matters: the database is initialised before the store is created on the same
    // folder, and the drive origin is in the settings before the clients are installed from them.
    explicit Program(std::string drive_origin = {}) {
        db::init_db(dir.path()).value();
        services->settings.drive_origin = std::move(drive_origin);
        app::install_drive_clients(*services);
        services->share_monitor_db = share_monitor::ShareMonitorDb::create(dir.path(), services->clock).value();
    }

    // Blocks until the handler answers, which is what lets the callback refer to a promise on this
    // stack frame. The pair holds the success flag and the answer as JSON text, so a plain number
    // comes back as its digits.
    std::pair<bool, std::string> call(const std::string& name, const nlohmann::json& args) {
        std::promise<std::pair<bool, std::string>> answer;
        auto future = answer.get_future();
        // Through text, as the bridge hands it over.
        registry.invoke_handler(name, nlohmann::json::parse(args.dump()), false, {"main", services->events},
                                [&answer](bool ok, std::string json) { answer.set_value({ok, std::move(json)}); });
        return future.get();
    }

    // Members are destroyed in reverse order, so the folder goes last, after the registry, the
    // pools and this struct's hold on the services.
    vextral::testing::TempDir dir;
    std::shared_ptr<services::AppServices> services = std::make_shared<services::AppServices>();
    runtime::WorkerPool serial{"sync-commands", 1};
    runtime::WorkerPool pool{"commands", 8};
    app::Registry registry{services, app::command_table(), serial, pool};
};

// Opening through open_db first puts the file in the store's journal mode, which SQLite keeps in
// the file itself. The plain handle that follows is the caller's to close.
sqlite3* open_raw(const std::filesystem::path& path) {
    auto connection = db::connection::open_db(path);
    sqlite3* db = nullptr;
    // The same settings as the store's connection: WAL, busy timeout, page cache.
    if (connection) sqlite3_open_v2(path.c_str(), &db, db::connection::kOpenFlags, nullptr);
    // Busy timeout and cache size belong to a single connection, so the plain handle needs its
    // own. A negative cache size counts KiB: 8192 KiB is 8 MiB.
    sqlite3_busy_timeout(db, db::connection::kBusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
    return db;
}

// ---- 1. one snapshot of 10,000 records --------------------------------------

bool report_save(bool short_mode) {
    // Both sides write to the same database file, so they meet the same growing table and the same
    // WAL. The numbers from 1,000 up for the store and from 2,000 up for the bare loop keep each
    // round's rows distinct.
    Program program;
    auto& store = *program.services->share_monitor_db;
    auto* raw = open_raw(program.dir / db::kDatabaseFileName);
    auto list = records(10'000);
    std::vector<double> stored, bare;
    bool ok = true;
    // The two take turns going first, so that neither always pays the WAL checkpoint.
    for (int round = 0; round < (short_mode ? 4 : 10); ++round) {
        auto run_bare = [&] {
            auto start = Steady::now();
            // The call stands left of && so that it still runs after an earlier failure; otherwise
            // the later timings would measure nothing.
            ok = bare_insert(raw, 2'000 + round, 1'700'000'000 + round, list) && ok;
            bare.push_back(seconds_since(start));
        };
        auto run_store = [&] {
            auto start = Steady::now();
            ok = store.save_snapshot(1'000 + round, list).has_value() && ok;
            stored.push_back(seconds_since(start));
        };
        if (round % 2 == 0) {
            run_bare();
            run_store();
        } else {
            run_store();
            run_bare();
        }
    }
    // Closed while the program still exists, because its temporary folder holds the database file.
    sqlite3_close(raw);
    fmt::print("1. save_snapshot of 10,000 records: {:.1f} ms, bare insert loop in one transaction: {:.1f} ms, "
               "ratio {:.2f} (target <= 1.3)\n",
               median(stored) * 1e3, median(bare) * 1e3, median(stored) / median(bare));
    bench::report_ratio("share snapshot save vs a bare insert loop", median(stored) / median(bare), 1.3);
    return ok;
}

// ---- 2. a collection of 100 pages ---------------------------------------------

bool report_collection(bool short_mode) {
    // Declared before the program, so the drive outlives the clients that talk to it. Its 10,000
    // records make exactly 100 full pages of 100 for account 7.
    fakes::FakeDrive drive;
    drive.add_account({.bduss = "b", .stoken = "s", .uk = 7, .username = "u"});
    drive.add_share_records(10'000, 7);
    Program program(drive.origin());
    const auto& client = *program.services->file_api_client;
    std::vector<double> collected, bare;
    bool ok = true;
    for (int round = 0; round < (short_mode ? 4 : 10); ++round) {
        // On a thread of its own, as the command runs on one of the pool's:
        // alternating threads on one client is slower than either alone.
        auto run_bare = [&] {
            auto start = Steady::now();
            // Starting and joining the thread is inside the timing, as the command's hand-over to
            // its pool and back is.
            std::thread([&] {
                for (int page = 1; page <= 100; ++page) {
                    auto answer = client.list_share_records({"b", "s"}, 100, page);
                    // A short page counts as a failure too, since fewer entries would make the
                    // baseline cheaper than the collection. The calls go on after a failure, but
                    // ok stays false.
                    ok = ok && answer && answer->list.size() == 100;
                }
            }).join();
            bare.push_back(seconds_since(start));
        };
        auto run_command = [&] {
            auto start = Steady::now();
            auto [answered, count] =
                program.call("collect_share_snapshot", {{"bduss", "b"}, {"stoken", "s"}, {"accountUk", 7}});
            collected.push_back(seconds_since(start));
            // The command answers with the number of records it collected, compared here as JSON
            // text.
            ok = ok && answered && count == "10000";
        };
        if (round % 2 == 0) {
            run_bare();
            run_command();
        } else {
            run_command();
            run_bare();
        }
    }
    fmt::print("2. collect_share_snapshot of 100 pages: {:.0f} ms, 100 bare list_share_records calls: {:.0f} ms, "
               "ratio {:.2f} (target <= 1.3); the collection includes the save of its 10,000 rows (as in 1.)\n",
               median(collected) * 1e3, median(bare) * 1e3, median(collected) / median(bare));
    bench::report_ratio("share collection of 100 pages vs bare listing calls", median(collected) / median(bare), 1.3);
    return ok;
}

// ---- 3. one share's chart among many --------------------------------------------

constexpr int kHours = 720;
// The first of the hourly snapshots; 720 hours make 30 days, and the last one is at kStart + 719 *
// 3600.
constexpr std::int64_t kStart = 1'700'000'000;

// Without only_share, writes ids 0 to shares - 1 for each hour: 200 shares give 144,000 rows and
// 1,000 give 720,000. With it, that one id replaces the counter, and shares must be 1 to get one
// row an hour. Values depend on the id and the hour alone, so a share has the same rows in either
// database.
bool fill_snapshots(sqlite3* db, int shares, std::int64_t only_share = -1) {
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, kInsert.data(), static_cast<int>(kInsert.size()), &insert, nullptr) == SQLITE_OK;
    for (int hour = 0; ok && hour < kHours; ++hour) {
        for (int share = 0; ok && share < shares; ++share) {
            auto id = only_share >= 0 ? only_share : share;
            auto path = fmt::format("/我的分享/资料 {:05}.zip", id);
            sqlite3_bind_int64(insert, 1, 9);
            sqlite3_bind_int64(insert, 2, kStart + hour * 3600);
            sqlite3_bind_int64(insert, 3, id);
            // The literal outlives the statement, so SQLite need not copy it; the path is a local
            // of this iteration and is copied.
            sqlite3_bind_text(insert, 4, "1abcdefg", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 6, 0);
            sqlite3_bind_int64(insert, 7, 1);
            // Views, downloads and transfers are the hour times their column number: hour 5 gives
            // 40, 45 and 50. From hour 1 on they differ, so swapped counts would show when the
            // JSON is compared.
            for (int column = 8; column <= 10; ++column) sqlite3_bind_int64(insert, column, hour * column);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

// The 720 rows of the only share in `db`, as the command writes them.
std::string bare_chart(sqlite3* db) {
    static constexpr std::string_view sql =
        "SELECT snapshot_time, share_id, shorturl, typical_path, status, expired_type, v_cnt, d_cnt, t_cnt "
        "FROM baidu_share_metrics_snapshots ORDER BY snapshot_time";
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &select, nullptr);
    // Ordered, because the result is compared as text with the command's answer, and the default
    // json type would sort the keys.
    auto rows = nlohmann::ordered_json::array();
    while (sqlite3_step(select) == SQLITE_ROW) {
        // Copies the text at once: SQLite's pointer holds only until the next step. The column
        // must not be null, which fill_snapshots ensures by binding each text.
        auto text = [&](int column) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, column))); };
        // Each row becomes an array of two, the snapshot time and an object with the share's
        // fields.
        rows.push_back({sqlite3_column_int64(select, 0),
                        {{"share_id", sqlite3_column_int64(select, 1)}, {"shorturl", text(2)}, {"typical_path", text(3)},
                         {"status", sqlite3_column_int(select, 4)}, {"expired_type", sqlite3_column_int(select, 5)},
                         {"v_cnt", sqlite3_column_int64(select, 6)}, {"d_cnt", sqlite3_column_int64(select, 7)},
                         {"t_cnt", sqlite3_column_int64(select, 8)}}});
    }
    sqlite3_finalize(select);
    return rows.dump();
}

bool report_chart(bool short_mode) {
    const int shares = short_mode ? 200 : 1'000;
    // A share from the middle of the ids, 100 of 200 or 500 of 1,000, so that it sits at neither
    // end of an hour's rows.
    const std::int64_t wanted = shares / 2;
    Program program;
    auto* all = open_raw(program.dir / db::kDatabaseFileName);
    vextral::testing::TempDir alone_dir;
    db::init_db(alone_dir.path()).value();
    auto* alone = open_raw(alone_dir / db::kDatabaseFileName);
    // The second database gets the wanted share's 720 rows and nothing else, which bare_chart
    // relies on, as its select has no filter.
    bool ok = fill_snapshots(all, shares) && fill_snapshots(alone, 1, wanted);
    sqlite3_close(all);

    // Account 9 is the one fill_snapshots writes. The range runs from 0 to an hour past the last
    // snapshot, so it takes in all 720.
    const nlohmann::json args = {{"accountUk", 9}, {"startTime", 0}, {"endTime", kStart + kHours * 3600}, {"shareId", wanted}};
    std::vector<double> command, bare;
    // Read once before the timing, as the text each later round must reproduce; it also warms the
    // page cache of this connection.
    std::string expected = bare_chart(alone);
    for (int round = 0; round < (short_mode ? 60 : 300); ++round) {
        auto start = Steady::now();
        auto written = bare_chart(alone);
        bare.push_back(seconds_since(start));
        start = Steady::now();
        auto [answered, json] = program.call("get_share_monitor_chart_data", args);
        command.push_back(seconds_since(start));
        // The command's answer must match the bare select byte for byte, so a fast but wrong or
        // incomplete chart fails the run instead of improving the ratio.
        ok = ok && answered && json == written && written == expected;
    }
    sqlite3_close(alone);
    fmt::print("3. chart of one share among {} shares x {} snapshots: {:.2f} ms through the command table, bare select "
               "of its {} rows to JSON: {:.2f} ms, ratio {:.2f} (target <= 2)\n",
               shares, kHours, median(command) * 1e3, kHours, median(bare) * 1e3, median(command) / median(bare));
    bench::report_ratio("one share's chart vs a bare select", median(command) / median(bare), 2);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    // The collection's own lines (one per page) would bury the figures.
    logging::Setup quiet;
    quiet.standard_error = false;
    // Must come before the reports, as they run commands that log.
    logging::configure(std::move(quiet));
    bool ok = report_save(short_mode);
    // Each report is called before ok is tested, so one failure does not keep the later figures
    // from being printed. A missed target leaves ok untouched; only failed work or a wrong answer
    // changes the exit code.
    ok = report_collection(short_mode) && ok;
    ok = report_chart(short_mode) && ok;
    if (!ok) fmt::print("a run failed\n");
    return ok ? 0 : 1;
}
