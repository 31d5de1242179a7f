#pragma once
// A migrated database in a temporary folder with the sync store on a fake
// clock, a raw connection for what tests arrange behind the store's back
// (accounts, damaged rows, failing triggers), and a valid task input.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "baidu_sync/sync_db.h"
#include "baidu_sync/sync_executor.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "runtime/clock.h"
#include "support/temp_dir.h"

namespace vextral::testing {

// A run's answer with its end in the words the scheduler logs for it.
inline std::expected<baidu_sync::SyncRunOutcome, std::string> in_words(baidu_sync::SyncRunAnswer answer) {
    if (!answer) return std::unexpected(answer.error().sync_record_text());
    return std::move(*answer);
}

class SyncStoreFixture {
public:
    static constexpr std::int64_t kStart = 1'715'738'400;  // 2024-05-15 02:00 UTC

    SyncStoreFixture() {
        EXPECT_TRUE(db::init_db(dir.path()));
        // The store's own connection, without a flush per commit: these tests
        // need no durability, and the scheduler's hammer test writes thousands of rows.
        auto connection = db::connection::open_db(dir / db::kDatabaseFileName).value();
        EXPECT_TRUE(connection.exec("PRAGMA synchronous = OFF"));
        store = std::make_shared<baidu_sync::BaiduSyncDb>(std::move(connection), clock);
        raw = db::connection::open_db(dir / db::kDatabaseFileName).value();
    }

    void sql(const std::string& statement) {
        auto done = raw.exec(statement);
        ASSERT_TRUE(done) << statement << ": " << done.error().text();
    }

    void add_account(std::int64_t uk, const std::string& is_active = "1", const std::string& bduss = "") {
        sql("INSERT INTO baidu_accounts (uk, username, bduss, stoken, last_login_at, created_at, updated_at, "
            "is_active) VALUES (" +
            std::to_string(uk) + ", 'user', '" + (bduss.empty() ? "b" + std::to_string(uk) : bduss) + "', 's', 1, 1, 1, " +
            is_active + ")");
    }

    // A share task input that create accepts as it stands.
    static baidu_sync::CreateBaiduSyncTaskInput share_input(std::int64_t account_uk = 11) {
        return {
            .name = "追剧",
            .sync_type = "share",
            .source_config = R"({"share_url":"https://pan.example/s/1abc","share_surl":"1abc","share_pwd":"x1y2"})",
            .source_selected_dirs = {"/剧集/第一季"},
            .target_path = "/我的资源/追剧",
            .account_uk = account_uk,
            .schedule_type = "interval",
            .interval_seconds = 600,
        };
    }

    std::string create(const baidu_sync::CreateBaiduSyncTaskInput& input = share_input()) {
        return store->create_task(input).value();
    }

    baidu_sync::BaiduSyncTask task(const std::string& id) { return store->get_task(id).value().value(); }

    TempDir dir;
    std::shared_ptr<runtime::FakeClock> clock = std::make_shared<runtime::FakeClock>(kStart);
    std::shared_ptr<baidu_sync::BaiduSyncDb> store;
    db::Connection raw;
};

}  // namespace vextral::testing
