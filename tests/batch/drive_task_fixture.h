#pragma once
// What the executor tests share: the fake drive over loopback with one account
// whose drive tasks end at once, a real history store, a pacing table fast
// enough that only the retry rule's pauses take virtual time, an event hub,
// and readers for the stored lines of task "t1".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/executor/batch_executor.h"
#include "batch/executor_parts.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "support/temp_dir.h"

namespace vextral::testing {

inline constexpr std::int64_t kUk = 1;

class DriveTaskTest : public ::testing::Test {
protected:
    DriveTaskTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        history_ = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        drive_.add_account({"bduss-a", "stoken-a", kUk, "alice", "tok-a"});
        drive_.set_task_running_queries(0);
        auto config = pacing::BatchConfig::defaults();
        for (auto& [word, entry] : config.api_rate_limit.paths) entry = {entry.name, entry.group, 1000, 1000, 1};
        live_config_->replace(config);
        limiter_ = std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, clock_);
    }

    void set_batch_size(std::uint64_t size) {
        auto config = live_config_->current();
        config.batch_operations.batch_size = size;
        live_config_->replace(config);
    }
    void set_request_interval(std::uint64_t milliseconds) {
        auto config = live_config_->current();
        config.batch_operations.request_interval = milliseconds;
        live_config_->replace(config);
    }

    // The parts every executor takes, on this fixture's drive, table, history and clock.
    batch::ExecutorParts executor_parts() const {
        return {std::make_shared<file_api::FileApiClient>(drive_.origin()), live_config_, limiter_, history_, clock_, {}};
    }
    // The copy, move and rename executor on `parts`.
    static std::unique_ptr<batch::BatchExecutor> batch_executor(const batch::ExecutorParts& parts) {
        return std::make_unique<batch::BatchExecutor>(batch::BatchExecutor::Parts{
            parts.client, parts.config, std::make_shared<batch::ConflictManager>(), parts.rate_limiter, parts.history_db,
            parts.clock, {}});
    }

    // "level message" of every stored line of "t1", in the order written.
    std::vector<std::string> levelled_lines() {
        std::vector<std::string> out;
        auto stored = history_->get_logs("batch", "t1", -1).value();  // kept: a loop over value() would dangle
        for (const auto& line : stored) out.push_back(line.level + " " + line.message);
        return out;
    }

    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000, true);
    std::shared_ptr<run_frame::TaskHistoryDb> history_;
    fakes::FakeDrive drive_;
    std::shared_ptr<pacing::LiveBatchConfig> live_config_ = std::make_shared<pacing::LiveBatchConfig>();
    std::shared_ptr<pacing::ApiRateLimiter> limiter_;
    std::shared_ptr<platform::EventHub> hub_ = std::make_shared<platform::EventHub>();
    std::shared_ptr<platform::EventSubscription> subscription_ = hub_->subscribe();
    platform::Window window_{"main", hub_};
    vextral::file_api::Account account_{"bduss-a", "stoken-a", "tok-a"};
    runtime::CancellationToken token_;
};

}  // namespace vextral::testing
