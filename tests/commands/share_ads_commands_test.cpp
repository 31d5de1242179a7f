// The start commands of bulk sharing and the advertisement runs, through the
// command table: their history rows, the arguments they refuse before a task
// exists, and one whole run of each.

#include <gtest/gtest.h>

#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/share/batch_share_executor.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "support/command_caller.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

// Each test gets its own temp directory, fake drive and event subscription, with the services put
// together by hand so that the real executors run behind the command table. A test puts files on
// the drive, starts a command, waits for its status event and then compares the history row and
// the drive's state. Members are initialized in declaration order, so services_ must stay above
// subscription_, whose initializer reads services_->events.
class ShareAdsCommandsTest : public ::testing::Test {
protected:
    ShareAdsCommandsTest() {
        // The database is set up in the temp directory before TaskHistoryDb is created on that
        // same directory.
        EXPECT_TRUE(db::init_db(dir_.path()));
        drive_.add_account({"bduss-a", "stoken-a", 1, "alice", "tok-a"});
        drive_.set_task_running_queries(0);
        services_->clock = clock_;
        services_->history_db = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        services_->rate_limiter =
            std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock_);
        // One set of parts builds all three executors, so they share the drive client, the rate
        // limiter, the history and the clock.
        batch::ExecutorParts parts{std::make_shared<file_api::FileApiClient>(drive_.origin()), services_->batch_config,
                                   services_->rate_limiter, services_->history_db, clock_, {}};
        services_->batch_share_executor = std::make_shared<batch::BatchShareExecutor>(parts);
        services_->clean_ads_executor = std::make_shared<batch::CleanAdsExecutor>(parts);
        services_->insert_ads_executor = std::make_shared<batch::InsertAdsExecutor>(parts);
        // Made last, once the services are filled in. The window gets the same events object that
        // subscription_ listens on, which is how final_status sees what a task sends.
        caller_ = std::make_unique<vextral::testing::CommandCaller>(services_, platform::Window{"main", services_->events});
    }

    // Hands back the success flag and the raw JSON text, so a test can look at a refusal instead
    // of only at a result.
    std::pair<bool, std::string> call(const std::string& name, const nlohmann::json& body) {
        auto answer = caller_->call(name, body);
        return {answer.ok, answer.json};
    }

    std::string start(const std::string& name, const nlohmann::json& body) {
        return caller_->result(name, body).get<std::string>();
    }

    // Reads the subscription forward and drops every event that is not this task's status, so
    // tasks must be awaited in the order they end. The 60 seconds bound each wait for an event,
    // not the whole run; when a wait brings no event the answer is "none", which fails the
    // caller's comparison.
    std::string final_status(const std::string& task_id) {
        while (auto event = subscription_->next(std::chrono::seconds(60))) {
            if (event->name == "task-status-" + task_id) return nlohmann::json::parse(event->payload_json)["status"];
        }
        return "none";
    }

    std::size_t history_rows() { return services_->history_db->list_history("batch", std::nullopt, -1).value().size(); }

    // Takes the arguments by value and adds the credentials of the account registered in the
    // constructor.
    static nlohmann::json with_account(nlohmann::json args) {
        args["bduss"] = "bduss-a";
        args["stoken"] = "stoken-a";
        args["bdstoken"] = "tok-a";
        return args;
    }
    static nlohmann::json share_args() {
        return with_account({{"targetDirs", {"/s"}}, {"recursiveDirs", false}, {"recursiveFiles", true},
                             {"sharePeriod", 7}, {"sharePwd", ""}});
    }
    // The repeated and the blank keyword are deliberate input: one usable keyword is enough for
    // the command to be accepted, and the history config keeps the list as it was sent.
    static nlohmann::json clean_args() {
        return with_account({{"targetDirs", {"/c", "/d"}}, {"recursive", true}, {"keywords", {"广告", " ", "广告"}}});
    }
    // Names /ads/ad.jpg, which exists only when a test adds it. AFailedRunEndsFailedWithItsText
    // depends on its absence.
    static nlohmann::json insert_args() {
        return with_account({{"sourcePaths", {"/ads/ad.jpg"}}, {"targetDirs", {"/i"}}, {"recursive", false},
                             {"keywords", {"素材"}}, {"conflictAction", "Skip"}});
    }

    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000, true);
    fakes::FakeDrive drive_;
    std::shared_ptr<services::AppServices> services_ = std::make_shared<services::AppServices>();
    std::shared_ptr<platform::EventSubscription> subscription_ = services_->events->subscribe();
    std::unique_ptr<vextral::testing::CommandCaller> caller_;
};

// The three runs share one drive but use separate folders, so the order of the cases does not
// change their outcome.
TEST_F(ShareAdsCommandsTest, EachRunEndsWithItsHistoryRowAndConfig) {
    drive_.add_file(1, "/s/a.txt");
    // The file name contains the keyword 广告, so the cleaning run has something to delete, while /d
    // gives it a target with nothing in it.
    drive_.add_file(1, "/c/广告.txt");
    drive_.add_folder(1, "/d");
    drive_.add_file(1, "/ads/ad.jpg");
    drive_.add_folder(1, "/i");
    // The config is compared as text, so key order and spacing count: keys are alphabetical, and
    // folder or source lists shrink to counts, such as two target folders becoming
    // "target_count":2.
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string operation, config;
    } cases[] = {
        {"batch_share_files", share_args(), "share",
         R"({"recursive_dirs":false,"recursive_files":true,"share_period":7,"target_count":1})"},
        {"batch_clean_ads", clean_args(), "clean_ads", R"({"keywords":["广告"," ","广告"],"recursive":true,"target_count":2})"},
        {"batch_insert_ads", insert_args(), "insert_ads",
         R"({"conflict_action":"Skip","keywords":["素材"],"recursive":false,"source_count":1,"target_count":1})"},
    };
    for (const auto& c : cases) {
        auto id = start(c.command, c.args);
        EXPECT_EQ(final_status(id), "success") << c.command;
        // Read right after the status event, so the row must already hold its final status when
        // that event goes out.
        auto row = *services_->history_db->get_history(id).value();
        EXPECT_EQ(row.operation_type, c.operation);
        EXPECT_EQ(row.status, "success");
        EXPECT_EQ(row.config_json, c.config);
    }
    // The runs are also checked by their effect: the matching file is gone, the advertisement was
    // copied under its own name, and one file led to one share request.
    EXPECT_FALSE(drive_.entry(1, "/c/广告.txt"));
    EXPECT_TRUE(drive_.entry(1, "/i/ad.jpg"));
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1u);
}

TEST_F(ShareAdsCommandsTest, RefusedArgumentsLeaveNoTask) {
    auto without = [](nlohmann::json args, const std::string& key) {
        args.erase(key);
        return args;
    };
    auto with = [](nlohmann::json args, const std::string& key, nlohmann::json value) {
        args[key] = std::move(value);
        return args;
    };
    // Each case spoils one argument of an otherwise valid call. 4'294'967'296 is 2^32, which would
    // turn into 0 if cut to 32 bits, so it has to be refused. "ab!2" has the right length but a
    // wrong character, and "密码" is two characters in six UTF-8 bytes, so neither way of counting
    // gives four. The ideographic space U+3000 counts as blank just like a space or a tab.
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string error;  // a part of the error text
    } cases[] = {
        {"batch_share_files", with(share_args(), "sharePeriod", 7.5), "invalid type: floating point `7.5`"},
        {"batch_share_files", with(share_args(), "sharePeriod", 4'294'967'296LL), "expected i32"},
        {"batch_share_files", without(share_args(), "sharePwd"), "missing required key sharePwd"},
        {"batch_share_files", with(share_args(), "sharePwd", "abc"), "分享密码必须为4位字母或数字"},
        {"batch_share_files", with(share_args(), "sharePwd", "ab12c"), "分享密码必须为4位字母或数字"},
        {"batch_share_files", with(share_args(), "sharePwd", "ab!2"), "分享密码必须为4位字母或数字"},
        {"batch_share_files", with(share_args(), "sharePwd", "密码"), "分享密码必须为4位字母或数字"},
        {"batch_clean_ads", without(clean_args(), "keywords"), "missing required key keywords"},
        {"batch_clean_ads", with(clean_args(), "keywords", {"", " \t", "\u3000"}), "至少需要一个非空关键词"},
        {"batch_clean_ads", with(clean_args(), "recursive", "yes"), "invalid type"},
        {"batch_insert_ads", without(insert_args(), "conflictAction"), "missing required key conflictAction"},
        {"batch_insert_ads", with(insert_args(), "sourcePaths", {1}), "sourcePaths"},
    };
    for (const auto& c : cases) {
        auto [ok, json] = call(c.command, c.args);
        EXPECT_FALSE(ok) << c.command << " " << c.args.dump();
        EXPECT_NE(json.find(c.error), std::string::npos) << json;
    }
    // Three traces are ruled out: a history row, a registered task and a request to the drive. The
    // checks therefore have to run before the task is created.
    EXPECT_EQ(history_rows(), 0u);
    EXPECT_TRUE(services_->batch_registry->list().empty());
    EXPECT_TRUE(drive_.requests().empty());
}

TEST_F(ShareAdsCommandsTest, AFixedPasswordOfFourLettersOrDigitsIsTaken) {
    drive_.add_file(1, "/s/a.txt");
    auto id = start("batch_share_files", with_account({{"targetDirs", {"/s"}}, {"recursiveDirs", false},
                                                       {"recursiveFiles", false}, {"sharePeriod", 0},
                                                       {"sharePwd", "Ab9Z"}}));
    EXPECT_EQ(final_status(id), "success");
    // Stops the test here if the count is wrong, since the next line indexes the first request.
    ASSERT_EQ(drive_.requests_to("/share/pset").size(), 1u);
    // The ampersands on both sides pin the whole value, so a longer password that starts with Ab9Z
    // would not match.
    EXPECT_NE(drive_.requests_to("/share/pset")[0].body.find("&pwd=Ab9Z&"), std::string::npos);
}

// The arguments are well formed, so the command answers with a task id. The failure comes later,
// inside the run, because the advertisement file was never put on the drive.
TEST_F(ShareAdsCommandsTest, AFailedRunEndsFailedWithItsText) {
    auto id = start("batch_insert_ads", insert_args());
    EXPECT_EQ(final_status(id), "failed");
    auto row = *services_->history_db->get_history(id).value();
    EXPECT_EQ(row.error_message, "没有有效的广告文件");
}

}  // namespace
