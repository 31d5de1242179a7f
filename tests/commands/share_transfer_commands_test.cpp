// The two start commands through the command table: refused arguments leave
// nothing behind, the history rows they write, the smart link's stored
// result, a stop, and what never reaches a log or a stored text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "app/command_table.h"
#include "app/registry.h"
#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace vextral;
using ::testing::HasSubstr;
using nlohmann::json;

namespace {

// The sharer, uk 456, owns /pub/a.txt and publishes it as share 1abc with code k9q7; alice, uk 1,
// receives it. Commands go through a real Registry with its own worker pools, so a command's
// answer and its task's events arrive separately. The pools and services_ are declared above
// registry_ so that they exist before it and outlive it.
class ShareTransferCommandsTest : public ::testing::Test {
protected:
    ShareTransferCommandsTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        // Every credential of both accounts contains the word SECRET, so the last test can search
        // for all of them with one term.
        drive_.add_account({"bduss-SECRET", "stoken-SECRET", 456, "sharer", "tok-SECRET-s"});
        drive_.add_account({"bduss-A-SECRET", "stoken-A-SECRET", 1, "alice", "bdstoken-A-SECRET"});
        drive_.set_task_running_queries(0);
        drive_.add_file(456, "/pub/a.txt");
        drive_.add_share({"1abc", "k9q7", 456, {"/pub/a.txt"}, "资料"});
        services_->clock = clock_;
        services_->history_db = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        services_->rate_limiter =
            std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock_);
        services_->transfer_executor = std::make_shared<batch::BaiduTransferExecutor>(batch::BaiduTransferExecutor::Parts{
            std::make_shared<file_api::FileApiClient>(drive_.origin()), services_->batch_config, services_->rate_limiter,
            services_->history_db, clock_, {}});
        // Built on the transfer executor made just above, so the order matters, and both commands
        // work with the same client, limiter and history.
        services_->smart_link_executor = std::make_shared<batch::SmartLinkExecutor>(services_->transfer_executor);
        registry_ = std::make_unique<app::Registry>(services_, app::command_table(), serial_, pool_);
    }

    // Turns the callback into a plain return value. The callback refers to the local promise, so
    // this must not return before the answer has arrived, and get() makes it wait. The body goes
    // to text and back, so the handler receives freshly parsed JSON.
    std::pair<bool, std::string> call(const std::string& name, const json& body) {
        std::promise<std::pair<bool, std::string>> answer;
        EXPECT_TRUE(registry_->invoke_handler(name, json::parse(body.dump()), false, {"main", services_->events},
                                              [&](bool ok, std::string text) { answer.set_value({ok, text}); }));
        return answer.get_future().get();
    }

    // A started task is answered with its id as a JSON string, before the task has to be finished.
    std::string start(const std::string& name, const json& body) {
        auto [ok, text] = call(name, body);
        EXPECT_TRUE(ok) << text;
        return json::parse(text).get<std::string>();
    }

    // The task's events up to its status event, in order.
    std::vector<platform::Event> events_until_status(const std::string& task_id) {
        std::vector<platform::Event> events;
        // Each wait is limited to 60 seconds. If no event comes, the loop ends and the list lacks
        // its status event.
        while (auto event = subscription_->next(std::chrono::seconds(60))) {
            // Event names end in the task id, so this drops other tasks' events while keeping
            // every kind of event for this one.
            if (!event->name.ends_with(task_id)) continue;
            events.push_back(*event);
            // Stopping here makes the status event the last element, which is why callers read
            // events.back().
            if (event->name == "task-status-" + task_id) break;
        }
        return events;
    }

    // The short link and the code match the share registered in the constructor, so a run with
    // this link can succeed.
    static json link() { return {{"surl", "1abc"}, {"pwd", "k9q7"}, {"raw_url", "https://pan.baidu.com/s/1abc 提取码: k9q7"}}; }
    static json alice() {
        return {{"uk", 1}, {"username", "alice"}, {"bduss", "bduss-A-SECRET"}, {"stoken", "stoken-A-SECRET"},
                {"bdstoken", "bdstoken-A-SECRET"}, {"save_path", "/"}};
    }
    // The input text carries INPUT-TEXT-MARK, a marker found nowhere else in the arguments, so any
    // copy of the pasted text can be recognized later.
    static json smart_config(std::string pwd = "") {
        return {{"input_text", "INPUT-TEXT-MARK https://pan.baidu.com/s/1abc 提取码: k9q7"},
                {"links", {link()}}, {"target_accounts", {alice()}}, {"share_pwd", pwd}, {"share_period", 7}};
    }

    std::size_t history_rows() { return services_->history_db->list_history("batch", std::nullopt, -1).value().size(); }

    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000, true);
    fakes::FakeDrive drive_;
    std::shared_ptr<services::AppServices> services_ = std::make_shared<services::AppServices>();
    std::shared_ptr<platform::EventSubscription> subscription_ = services_->events->subscribe();
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 4};
    std::unique_ptr<app::Registry> registry_;
};

// Each case changes one thing in arguments that would otherwise be accepted, so the expected text
// belongs to that change alone.
TEST_F(ShareTransferCommandsTest, RefusedArgumentsLeaveNoTaskBehind) {
    auto no_raw = link();
    no_raw.erase("raw_url");
    auto uk_text = alice();
    uk_text["uk"] = "1";
    auto uk_fraction = alice();
    uk_fraction["uk"] = 1.5;
    auto broken_cookie = alice();
    // A line break inside a cookie value would end the header line it is sent in and begin
    // another.
    broken_cookie["stoken"] = "stoken-A\r\nX-Injected: 1";
    auto smart_broken_cookie = smart_config();
    // The explicit length of 8 keeps the null character after the seven letters of "bduss-A";
    // without it the string would stop before the null.
    smart_broken_cookie["target_accounts"][0]["bduss"] = std::string("bduss-A\0", 8);
    auto no_pwd = smart_config();
    no_pwd.erase("share_pwd");
    // Texts stored with the task, each past its bound.
    const std::string huge(5000, 'x');
    auto long_surl = link();
    long_surl["surl"] = huge;
    auto long_code = link();
    long_code["pwd"] = huge;
    auto long_raw = link();
    long_raw["raw_url"] = huge;
    auto long_save_path = alice();
    long_save_path["save_path"] = "/" + huge;
    auto long_cookie = alice();
    long_cookie["bduss"] = huge;
    auto long_input = smart_config();
    // Two MiB against a bound of 1048576 bytes, which is one MiB.
    long_input["input_text"] = std::string(2 * 1024 * 1024, 'x');
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // Positions in the messages count from 1: the long code sits in the second link, after a valid
    // one, and is reported as item 2. The last three passwords fail in different ways: three
    // characters, four with a wrong one, and two characters that take six UTF-8 bytes.
    for (const auto& [command, args, error] : std::vector<Case>{
             {"batch_baidu_transfer_save", {{"links", {no_raw}}, {"targetAccounts", {alice()}}}, "missing field `raw_url`"},
             {"batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {uk_text}}},
              "invalid type: string \"1\", expected i64"},
             {"batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {uk_fraction}}},
              "invalid type: floating point `1.5`, expected i64"},
             {"batch_baidu_transfer_save", {{"links", {link()}}}, "targetAccounts"},
             {"batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {broken_cookie}}},
              "Cookie 不能含有换行符或空字符"},
             {"batch_smart_link_transfer", {{"config", smart_broken_cookie}}, "Cookie 不能含有换行符或空字符"},
             {"batch_smart_link_transfer", {{"config", no_pwd}}, "missing field `share_pwd`"},
             {"batch_baidu_transfer_save", {{"links", {long_surl}}, {"targetAccounts", {alice()}}},
              "links 的第 1 项的 surl 过长: 最多 256 字节"},
             {"batch_baidu_transfer_save", {{"links", {link(), long_code}}, {"targetAccounts", {alice()}}},
              "links 的第 2 项的 pwd 过长: 最多 64 字节"},
             {"batch_baidu_transfer_save", {{"links", {long_raw}}, {"targetAccounts", {alice()}}},
              "links 的第 1 项的 raw_url 过长: 最多 4096 字节"},
             {"batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {long_save_path}}},
              "targetAccounts 的第 1 项的 save_path 过长: 最多 4096 字节"},
             {"batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {long_cookie}}},
              "targetAccounts 的第 1 项的 bduss 过长: 最多 4096 字节"},
             {"batch_smart_link_transfer", {{"config", long_input}}, "config 的 input_text 过长: 最多 1048576 字节"},
             {"batch_smart_link_transfer", {{"config", smart_config("ab1")}}, "分享密码必须为4位字母或数字"},
             {"batch_smart_link_transfer", {{"config", smart_config("ab1!")}}, "分享密码必须为4位字母或数字"},
             {"batch_smart_link_transfer", {{"config", smart_config("码码")}}, "分享密码必须为4位字母或数字"}}) {
        auto [ok, text] = call(command, args);
        EXPECT_FALSE(ok) << command;
        // The answer is parsed before the search, because its JSON form escapes the quotes in
        // texts such as string "1".
        EXPECT_THAT(json::parse(text).get<std::string>(), HasSubstr(error)) << command;
    }
    // No row, no registered task and no drive request: every check runs before the command has any
    // effect.
    EXPECT_EQ(history_rows(), 0u);
    EXPECT_TRUE(services_->batch_registry->list().empty());
    EXPECT_TRUE(drive_.requests().empty());
}

TEST_F(ShareTransferCommandsTest, ATransferRunsToSuccessWithItsHistoryRow) {
    auto id = start("batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {alice()}}});
    auto events = events_until_status(id);
    EXPECT_EQ(json::parse(events.back().payload_json)["status"], "success");
    // The save path is "/", so the shared file lands directly in alice's root under its own name.
    EXPECT_TRUE(drive_.entry(1, "/a.txt"));
    auto row = *services_->history_db->get_history(id).value();
    EXPECT_EQ(row.operation_type, "transfer_save");
    // The stored config names accounts and short links only; cookies and the share code are left
    // out.
    EXPECT_EQ(row.config_json, R"({"accounts":["alice"],"links":["1abc"]})");
    // One link for one account makes one unit of work, so the total is 1.
    EXPECT_EQ(row.result_json, R"({"counts":{"total":1,"success":1,"errors":0,"skipped":0,"unconfirmed":0}})");
}

TEST_F(ShareTransferCommandsTest, ASmartLinkStoresItsResultAndSendsItBeforeItsStatus) {
    auto id = start("batch_smart_link_transfer", {{"config", smart_config("zz11")}});
    auto events = events_until_status(id);
    // Guards the index size() - 2 used below.
    ASSERT_GE(events.size(), 2u);
    // The result must come directly before the status, because a listener that stops at the status
    // event would miss anything sent later.
    EXPECT_EQ(events[events.size() - 2].name, "task-result-" + id);
    EXPECT_EQ(json::parse(events.back().payload_json)["status"], "success");
    auto row = *services_->history_db->get_history(id).value();
    EXPECT_EQ(row.config_json, R"({"accounts":["alice"],"links_count":1,"share_period":7})");
    ASSERT_TRUE(row.result_json);
    // The result as sent, with the run's counts beside it.
    auto result = json::parse(*row.result_json);
    EXPECT_EQ(result["counts"], json::parse(R"({"total":1,"success":1,"errors":0,"skipped":0,"unconfirmed":0})"));
    // The counts exist only in the stored form, so they are checked and removed before the rest is
    // compared with the event.
    result.erase("counts");
    EXPECT_EQ(result, json::parse(events[events.size() - 2].payload_json));
    // The new link carries the password from the config, not the code k9q7 of the link it came
    // from.
    EXPECT_EQ(result["account_results"][0]["link_mappings"][0]["new_pwd"], "zz11");
    EXPECT_THAT(result["account_results"][0]["output_text"].get<std::string>(), HasSubstr("提取码:zz11"));
}

TEST_F(ShareTransferCommandsTest, AStoppedSmartLinkEndsCancelledWithoutAResult) {
    // Holds the transfer request open, so the stop reaches a task that is surely in the middle of
    // its work.
    drive_.script({.path = "/share/transfer", .stall = true});
    auto id = start("batch_smart_link_transfer", {{"config", smart_config()}});
    while (drive_.requests_to("/share/transfer").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("stop_batch_task", {{"taskId", id}}).first);
    // The status is awaited before the stalled request is released, so the task has to end without
    // the drive's answer.
    auto events = events_until_status(id);
    drive_.release_stalled();
    EXPECT_EQ(json::parse(events.back().payload_json)["status"], "cancelled");
    // A cancelled run must not announce a result, and the history row below must not store one
    // either.
    for (const auto& event : events) EXPECT_NE(event.name, "task-result-" + id);
    auto row = *services_->history_db->get_history(id).value();
    EXPECT_EQ(row.status, "cancelled");
    EXPECT_EQ(row.error_message, "任务已取消");
    EXPECT_FALSE(row.result_json);
}

TEST_F(ShareTransferCommandsTest, NoCredentialCodeOrPastedTextReachesALogOrAStoredText) {
    // Created before the first command, so the log lines of both runs are captured.
    vextral::testing::LogCapture capture;
    auto transfer = start("batch_baidu_transfer_save", {{"links", {link()}}, {"targetAccounts", {alice()}}});
    (void)events_until_status(transfer);
    // A folder of its own: what the transfer saved in "/" is not the smart link's to share.
    drive_.add_folder(1, "/smart");
    // Only the save path differs from the usual config, which keeps the two runs' files apart.
    auto config = smart_config();
    config["target_accounts"][0]["save_path"] = "/smart";
    auto smart = start("batch_smart_link_transfer", {{"config", config}});
    (void)events_until_status(smart);
    // Collects the stored log lines and the config of both tasks into one text, so a single search
    // covers them all.
    std::string stored;
    for (const auto& id : {transfer, smart}) {
        auto lines = services_->history_db->get_logs("batch", id, -1).value();
        for (const auto& line : lines) stored += line.message + "\n";
        stored += services_->history_db->get_history(id).value()->config_json;
    }
    auto logged = capture.text();
    // Proves that the capture holds the smart link's lines; without it, the searches below would
    // also pass on an empty log.
    EXPECT_THAT(logged, HasSubstr("[智能转链:" + smart + "] 智能转链完成: 成功 1, 失败 0"));
    // SECRET stands for every cookie and token, k9q7 for the share's code and INPUT-TEXT-MARK for
    // the pasted text. Each term is looked for in both the log and the stored text.
    for (const auto* secret : {"SECRET", "k9q7", "INPUT-TEXT-MARK", "sekey9"}) {
        EXPECT_THAT(logged, ::testing::Not(HasSubstr(secret))) << secret;
        EXPECT_THAT(stored, ::testing::Not(HasSubstr(secret))) << secret;
    }
}

}  // namespace
