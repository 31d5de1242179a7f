#pragma once
// A sync run against the fake drive over loopback, on the fake clock: a share
// of the sharer's folder kSource saved into kTarget, the shared stores and
// limiter, and a hub whose events the test reads back.

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "baidu_sync/executor/baidu_sync_executor.h"
#include "baidu_sync/sync_db.h"
#include "run_frame/task_history.h"
#include "db/connection.h"
#include "fakes/fake_drive.h"
#include "pacing/rate_limiter.h"
#include "platform/event_hub.h"
#include "sync_fixture.h"

namespace vextral::testing {

class SyncRunFixture : public ::testing::Test, public SyncStoreFixture {
public:
    static constexpr std::int64_t kUser = 11;
    static constexpr std::int64_t kSharer = 99;
    inline static const std::string kSource = "/分享/剧集";
    inline static const std::string kTarget = "/我的资源/追剧";
    inline static const std::string kRoot = kTarget + "/剧集";

    SyncRunFixture() {
        clock->set_auto_advance(true);  // limiter waits and retry pauses jump ahead
        drive.set_deletions_at_once(true);  // a look at the tree after a run sees every deletion it asked for
        auto connection = db::connection::open_db(dir / db::kDatabaseFileName).value();
        history = std::make_shared<run_frame::TaskHistoryDb>(std::move(connection), clock);
        drive.add_account({.bduss = "b11", .stoken = "s", .uk = kUser, .username = "me", .bdstoken = "tok11"});
        drive.add_account({.bduss = "b99", .stoken = "s99", .uk = kSharer, .username = "sharer", .bdstoken = "tok99"});
        add_account(kUser);
        drive.add_folder(kSharer, kSource);
        share_id = drive.add_share({.surl = "1abc", .pwd = "x1y2", .owner_uk = kSharer, .paths = {kSource}, .title = "剧集"});
        events = hub->subscribe();
    }

    std::string make_task(bool full_sync = false, std::optional<std::string> rules = std::nullopt) {
        auto input = share_input(kUser);
        input.source_selected_dirs = {kSource};
        input.target_path = kTarget;
        input.full_sync = full_sync;
        input.sync_rules = std::move(rules);
        return create(input);
    }

    // The sharer shares kSource with the user as a friend ("m1") and in group
    // "g1" ("gm1"); a friend or group task of it, saving into `target`.
    std::string make_social_task(const std::string& type, const std::string& target) {
        const auto folder_id = drive.entry(kSharer, kSource)->fs_id;
        if (!shared_socially) {
            drive.add_friend(kUser, kSharer);
            drive.add_friend_message({.msg_id = "m1", .from_uk = kSharer, .to_uk = kUser, .paths = {kSource}});
            drive.add_group(kUser, {.gid = "g1", .gnum = "1", .name = "群", .members = {kSharer}});
            drive.add_group_message({.msg_id = "gm1", .from_uk = kSharer, .gid = "g1", .paths = {kSource}});
            shared_socially = true;
        }
        auto input = share_input(kUser);
        input.sync_type = type;
        input.source_config =
            type == "friend"
                ? fmt::format(R"({{"friend_uk":{0},"friend_name":"f","selected_directories":[{{"msg_id":"m1","fs_id":"{1}",)"
                              R"("path":"{2}","server_filename":"剧集","from_uk":{0},"to_uk":{3}}}]}})",
                              kSharer, folder_id, kSource, kUser)
                : fmt::format(R"({{"gid":"g1","group_name":"群","selected_directories":[{{"gid":"g1","msg_id":"gm1","fs_id":"{1}",)"
                              R"("path":"{2}","server_filename":"剧集","from_uk":{0}}}]}})",
                              kSharer, folder_id, kSource);
        input.source_selected_dirs = {kSource};
        input.target_path = target;
        return create(input);
    }

    baidu_sync::SyncRunAnswer run_answer(const std::string& id, runtime::CancellationToken token = {}) {
        auto factory = baidu_sync::executor::make_executor_factory(
            {std::make_shared<file_api::FileApiClient>(drive.origin()), clock, std::chrono::milliseconds(100)});
        auto executor = factory({store, history, limiter}).value();
        return executor->execute_sync_task(task(id), platform::Window{"main", hub}, token);
    }
    std::expected<baidu_sync::SyncRunOutcome, std::string> run(const std::string& id,
                                                                runtime::CancellationToken token = {}) {
        return in_words(run_answer(id, std::move(token)));
    }

    // Runs on a thread of its own, stops it once `sent()` holds, and answers
    // the outcome with how long the stop took to end the run (real time).
    template <typename Sent>
    std::pair<std::expected<baidu_sync::SyncRunOutcome, std::string>, std::chrono::milliseconds> run_and_stop(
        const std::string& id, Sent sent) {
        runtime::CancellationToken token;
        auto running = std::async(std::launch::async, [&] { return run(id, token); });
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sent() && std::chrono::steady_clock::now() < give_up &&
               running.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        }
        const auto stopped_at = std::chrono::steady_clock::now();
        token.cancel();
        auto outcome = running.get();
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped_at);
        // Stalled answers stay stalled (released ones would stall nothing more); the fake ends them when it stops.
        return {std::move(outcome), took};
    }

    baidu_sync::SyncExecutionLog last_run(const std::string& id) { return store->list_execution_logs(id, 1).value().at(0); }
    std::vector<baidu_sync::SyncFileRecord> records_of(const std::string& execution_id) {
        return store->list_file_records(execution_id).value();
    }

    // The run log as stored: "level message", oldest first.
    std::vector<std::string> log_lines(const std::string& id) {
        std::vector<std::string> lines;
        // Held in a local: a range-for over value() of a temporary reads freed rows.
        auto stored = history->get_logs("sync", id, -1).value();
        for (const auto& line : stored) lines.push_back(line.level + " " + line.message);
        return lines;
    }
    // The run log as the events carried it, in the order sent.
    std::vector<std::string> event_lines(const std::string& id) {
        std::vector<std::string> lines;
        while (auto event = events->try_next()) {
            if (event->name != "baidu-sync-log-" + id) continue;
            auto payload = nlohmann::json::parse(event->payload_json);
            lines.push_back(payload.at("level").get<std::string>() + " " + payload.at("message").get<std::string>());
        }
        return lines;
    }
    static bool has_line(const std::vector<std::string>& lines, std::string_view text) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.find(text) != line.npos; });
    }

    void add_files(const std::string& dir, int count, std::string_view md5_prefix = "m") {
        for (int i = 0; i < count; ++i) {
            drive.add_file(kSharer, fmt::format("{}/f{:03}.bin", dir, i), 1, fmt::format("{}{}", md5_prefix, i));
        }
    }
    bool present(const std::string& path) const { return drive.entry(kUser, path).has_value(); }

    fakes::FakeDrive drive;
    std::int64_t share_id = 0;
    bool shared_socially = false;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    std::shared_ptr<pacing::ApiRateLimiter> limiter =
        std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
    std::shared_ptr<platform::EventHub> hub = std::make_shared<platform::EventHub>();
    std::shared_ptr<platform::EventSubscription> events;
};

}  // namespace vextral::testing
