// The key a share run opens its share with: reused from the cache while more
// than three days remain, fetched anew otherwise or when the sharer changed it,
// and never shown anywhere (system log, run log, events, error texts).

#include "baidu_sync/share_key_cache.h"
#include "support/log_capture.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using baidu_sync::kShareKeyLifetimeSeconds;

class SyncShareKey : public SyncRunFixture {
protected:
    static constexpr std::string_view kBduss = "BDUSS-secret-of-11";
    static constexpr std::string_view kStoken = "STOKEN-secret-of-11";

    SyncShareKey() {
        drive.add_account({.bduss = std::string(kBduss), .stoken = std::string(kStoken), .uk = kUser, .username = "me",
                           .bdstoken = "tok11"});
        sql(fmt::format("UPDATE baidu_accounts SET bduss = '{}', stoken = '{}' WHERE uk = {}", kBduss, kStoken, kUser));
        drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    }

    // The key the share opens with now, as its cookie carries it.
    std::string live_key() {
        clear_cache_probe();
        auto probe = file_api::FileApiClient(drive.origin())
                         .verify_share({std::string(kBduss), std::string(kStoken), "tok11"}, "1abc", "x1y2");
        return probe.value();
    }
    void clear_cache_probe() { drive.clear_requests(); }

    std::optional<baidu_sync::ShareKey> cached() { return store->get_share_sekey(kUser, "1abc", "x1y2").value(); }
    void cache(const std::string& key, std::int64_t remaining) {
        ASSERT_TRUE(store->save_share_sekey(kUser, "1abc", "x1y2", key, clock->unix_seconds() + remaining));
    }
};

TEST_F(SyncShareKey, ACachedKeyIsReusedOnlyWithMoreThanThreeDaysLeft) {
    struct Row {
        std::int64_t remaining;
        bool reused;
    };
    const auto key = live_key();
    for (const auto& row : std::vector<Row>{{259'201, true}, {259'200, false}, {0, false}, {-86'401, false}}) {
        SCOPED_TRACE(row.remaining);
        // A refreshed key is the live one; a reused one must still open the share.
        cache(row.reused ? key : "stale-key", row.remaining);
        const auto before = clock->unix_seconds();
        drive.clear_requests();
        auto outcome = run(make_task());
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(drive.requests_to("/share/verify").size(), row.reused ? 0u : 1u);
        auto stored = cached().value();
        EXPECT_EQ(stored.sekey, key);
        if (row.reused) {
            EXPECT_EQ(stored.expires_at, before + row.remaining);
        } else {
            EXPECT_GE(stored.expires_at, before + kShareKeyLifetimeSeconds);
            EXPECT_LE(stored.expires_at, clock->unix_seconds() + kShareKeyLifetimeSeconds);
        }
    }
}

TEST_F(SyncShareKey, ARotatedKeyIsVerifiedOnceMoreSavedAndTheRunGoesOn) {
    auto id = make_task();
    ASSERT_TRUE(run(id));
    const auto old_key = cached().value().sekey;
    drive.rotate_share_key(share_id);
    drive.add_file(kSharer, kSource + "/b.mp4", 20, "md5-b");
    drive.clear_requests();

    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 1);
    EXPECT_TRUE(present(kRoot + "/b.mp4"));
    EXPECT_EQ(drive.requests_to("/share/verify").size(), 1u);
    const auto new_key = cached().value().sekey;
    EXPECT_NE(new_key, old_key);
    EXPECT_EQ(new_key, live_key());
    EXPECT_EQ(last_run(id).status, "success");
}

TEST_F(SyncShareKey, NoLineEventOrErrorHoldsTheKeyTheCodeOrTheCookies) {
    LogCapture system_log;
    auto id = make_task(true);
    ASSERT_TRUE(run(id));
    // A second run over a rotated key whose listing then fails for good.
    drive.rotate_share_key(share_id);
    ASSERT_TRUE(run(id));
    drive.script({.path = "/share/list", .times = -1, .skip = 1, .errno_value = 2});
    auto failed = run(id);
    ASSERT_FALSE(failed);

    std::vector<std::string> seen{failed.error(), system_log.text()};
    for (const auto& line : log_lines(id)) seen.push_back(line);
    // Events are read back whole, payload and name.
    while (auto event = events->try_next()) seen.push_back(event->name + " " + event->payload_json);
    auto runs = store->list_execution_logs(id, 10).value();
    for (const auto& run_row : runs) seen.push_back(run_row.error_message.value_or(""));
    const auto key = live_key();
    ASSERT_FALSE(key.empty());
    std::vector<std::string> secrets{key, std::string(kBduss), std::string(kStoken), "x1y2"};
    // The key as it travels, percent-decoded, and without its encoded tail.
    if (auto tail = key.find('%'); tail != std::string::npos) secrets.push_back(key.substr(0, tail));
    for (const auto& text : seen) {
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
    }
    EXPECT_GT(seen.size(), 10u);
}

}  // namespace
}  // namespace vextral::testing
