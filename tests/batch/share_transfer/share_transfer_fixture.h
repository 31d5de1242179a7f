#pragma once
// The transfer and smart-link executors on the fake drive over loopback, with
// a real history store, an event hub and virtual time. The sharer (uk 456)
// owns the shares; alice (uk 1), bob (uk 2) and carol (uk 3) receive them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "fakes/fake_form.h"
#include "support/temp_dir.h"

namespace vextral::testing {

using batch::BaiduShareLink;
using batch::BaiduTransferTargetAccount;

inline constexpr std::int64_t kSharer = 456;

// The decoded value of `key` in a query or form text.
inline std::string param(std::string_view pairs, std::string_view key) {
    return fakes::first_value(fakes::parse_pairs(pairs, true), std::string(key));
}

class ShareTransferTest : public ::testing::Test {
protected:
    explicit ShareTransferTest(bool auto_advance = true)
        : clock_(std::make_shared<runtime::FakeClock>(1'700'000'000, auto_advance)) {
        EXPECT_TRUE(db::init_db(dir_.path()));
        history_ = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        drive_.add_account({"bduss-s", "stoken-s", kSharer, "sharer", "tok-s"});
        drive_.add_account({"bduss-a", "stoken-a", 1, "alice", "tok-a"});
        drive_.add_account({"bduss-b", "stoken-b", 2, "bob", "tok-b"});
        drive_.add_account({"bduss-c", "stoken-c", 3, "carol", "tok-c"});
        drive_.set_task_running_queries(0);
        auto config = pacing::BatchConfig::defaults();
        // A table fast enough that only the retry rule's pauses take virtual time.
        for (auto& [word, entry] : config.api_rate_limit.paths) entry = {entry.name, entry.group, 1000, 1000, 1};
        live_config_->replace(config);
        limiter_ = std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, clock_);
        transfer_ = std::make_shared<batch::BaiduTransferExecutor>(batch::BaiduTransferExecutor::Parts{
            std::make_shared<file_api::FileApiClient>(drive_.origin()), live_config_, limiter_, history_, clock_, {}});
        smart_ = std::make_shared<batch::SmartLinkExecutor>(transfer_);
    }

    static BaiduTransferTargetAccount account(int n, std::string save_path = "/") {
        static const char* names[] = {"", "alice", "bob", "carol"};
        std::string letter(1, static_cast<char>('a' + n - 1));
        return {{"bduss-" + letter, "stoken-" + letter, "tok-" + letter, n}, names[n], std::move(save_path)};
    }

    // A share of the sharer's items; answers the link to paste.
    BaiduShareLink share(const std::string& surl, std::vector<std::string> paths, const std::string& pwd = "",
                         const std::string& title = "资料") {
        share_id_ = drive_.add_share({surl, pwd, kSharer, std::move(paths), title});
        return {surl, pwd, "https://pan.baidu.com/s/" + surl};
    }

    batch::TransferRun run() { return transfer_->start_run(window_, "t1", token_); }

    // "level message" of every stored line of "t1", in the order written.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        auto stored = history_->get_logs("batch", "t1", -1).value();
        for (const auto& line : stored) out.push_back(line.level + " " + line.message);
        return out;
    }

    std::vector<platform::Event> events_named(const std::string& name) {
        std::vector<platform::Event> found;
        for (const auto& event : all_events()) {
            if (event.name == name) found.push_back(event);
        }
        return found;
    }

    std::vector<platform::Event> all_events() {
        while (auto event = subscription_->next(std::chrono::milliseconds(0))) events_.push_back(*event);
        return events_;
    }

    // The decoded "path" of every folder creation, in order.
    std::vector<std::string> created_folders() const {
        std::vector<std::string> paths;
        for (const auto& request : drive_.requests_to("/api/create")) paths.push_back(param(request.body, "path"));
        return paths;
    }

    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_;
    std::shared_ptr<run_frame::TaskHistoryDb> history_;
    fakes::FakeDrive drive_;
    std::shared_ptr<pacing::LiveBatchConfig> live_config_ = std::make_shared<pacing::LiveBatchConfig>();
    std::shared_ptr<pacing::ApiRateLimiter> limiter_;
    std::shared_ptr<batch::BaiduTransferExecutor> transfer_;
    std::shared_ptr<batch::SmartLinkExecutor> smart_;
    std::shared_ptr<platform::EventHub> hub_ = std::make_shared<platform::EventHub>();
    std::shared_ptr<platform::EventSubscription> subscription_ = hub_->subscribe();
    std::vector<platform::Event> events_;
    std::int64_t share_id_ = 0;  // of the latest share
    platform::Window window_{"main", hub_};
    runtime::CancellationToken token_;
};

}  // namespace vextral::testing
