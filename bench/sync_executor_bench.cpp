// Sync executor figures: one full-sync run of a generated share, half of
// whose folders the target already holds, against the fewest requests such a
// run can make (one per source and target page, one transfer per 200 new
// files of a folder, one creation per missing folder, and the three of the
// preparation). Full mode: 20,000 files in 2,000 folders; "--short" (the test
// suite's mode): 2,000 in 200. Exits 1 when the run fails or saves the
// wrong number of files; the ratio is reported against its 1.15x target.

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "baidu_sync/executor/baidu_sync_executor.h"
#include "baidu_sync/sync_db.h"
#include "batch/task_history.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "pacing/rate_limiter.h"
#include "runtime/clock.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

constexpr std::int64_t kUser = 11, kSharer = 99;
constexpr std::size_t kFilesPerFolder = 10;

std::size_t pages_of(std::size_t entries, std::size_t per_page) { return entries == 0 ? 1 : (entries + per_page - 1) / per_page; }

}  // namespace

int main(int argc, char** argv) {
    const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const std::size_t folders = short_mode ? 200 : 2'000;
    const std::string source = "/分享/资料", target = "/备份", root = target + "/资料";

    fakes::FakeDrive drive;
    drive.add_account({.bduss = "b11", .stoken = "s", .uk = kUser, .username = "me", .bdstoken = "t11"});
    drive.add_account({.bduss = "b99", .stoken = "s", .uk = kSharer, .username = "sharer", .bdstoken = "t99"});
    drive.add_folder(kUser, target);
    std::size_t present_folders = 0;
    for (std::size_t d = 0; d < folders; ++d) {
        const auto dir = fmt::format("d{:04}", d);
        for (std::size_t f = 0; f < kFilesPerFolder; ++f) {
            const auto md5 = fmt::format("{:032x}", d * kFilesPerFolder + f);
            drive.add_file(kSharer, fmt::format("{}/{}/f{}.bin", source, dir, f), 1, md5);
            // Every other folder is in the target already, one level deeper than its source.
            if (d % 2 == 0) drive.add_file(kUser, fmt::format("{}/{}/f{}.bin", root, dir, f), 1, md5);
        }
        present_folders += d % 2 == 0 ? 1 : 0;
    }
    drive.add_share({.surl = "1bench", .pwd = "", .owner_uk = kSharer, .paths = {source}, .title = "资料"});

    testing::TempDir dir;
    if (!db::init_db(dir.path())) return 1;
    auto clock = std::make_shared<runtime::FakeClock>(1'715'738'400, true);
    auto store = std::make_shared<baidu_sync::BaiduSyncDb>(db::connection::open_db(dir / db::kDatabaseFileName).value(), clock);
    auto history = std::make_shared<batch::TaskHistoryDb>(db::connection::open_db(dir / db::kDatabaseFileName).value(), clock);
    auto raw = db::connection::open_db(dir / db::kDatabaseFileName).value();
    if (!raw.exec("INSERT INTO baidu_accounts (uk, username, bduss, stoken, last_login_at, created_at, updated_at, is_active) "
                  "VALUES (11, 'me', 'b11', 's', 1, 1, 1, 1)")) {
        return 1;
    }
    auto id = store->create_task({.name = "bench",
                                  .sync_type = "share",
                                  .source_config = R"({"share_url":"x","share_surl":"1bench","share_pwd":""})",
                                  .source_selected_dirs = {source},
                                  .target_path = target,
                                  .account_uk = kUser,
                                  .schedule_type = "interval",
                                  .interval_seconds = 600,
                                  .full_sync = true});
    if (!id) return 1;
    auto limiter = std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
    auto factory = baidu_sync::executor::make_executor_factory(
        {std::make_shared<file_api::FileApiClient>(drive.origin()), clock, std::chrono::milliseconds(100)});
    auto executor = factory({store, history, limiter}).value();
    drive.clear_requests();
    auto outcome = executor->execute_sync_task(store->get_task(*id).value().value(), platform::Window{}, {});
    if (!outcome) {
        fmt::print("run failed: {}\n", outcome.error());
        return 1;
    }
    const auto missing = folders - present_folders;
    const auto least = 3 + pages_of(folders, 100) + folders     // source pages
                       + pages_of(present_folders, 100) + present_folders  // target pages
                       + missing                                  // one transfer per new folder
                       + missing;                                 // one creation per missing folder
    const auto sent = drive.requests().size();
    const double ratio = static_cast<double>(sent) / static_cast<double>(least);
    fmt::print("sync executor: {} files in {} folders, {} new: {} requests, least {}, ratio {:.3f}x (target 1.15x)\n",
               folders * kFilesPerFolder, folders, outcome->files_new, sent, least, ratio);
    return outcome->files_new == static_cast<std::int32_t>(missing * kFilesPerFolder) ? 0 : 1;
}
