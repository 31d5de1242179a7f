/*
 * Calls the account commands through the real command table and registry, with a fake drive
 * answering the requests. The fixture points the settings at the fake, installs the clients and
 * turns the registry's callback into a blocking call. The tests then compare answers, log lines
 * and error texts.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/drive_clients.h"
#include "app/command_table.h"
#include "app/registry.h"
#include "fakes/fake_drive.h"
#include "support/log_capture.h"

using namespace vextral;

namespace {

class AccountCommands : public ::testing::Test {
protected:
    AccountCommands() {
        // The values 0, 2 and 1000 come back as is_vip, is_svip and total. The used space of 250
        // is the size of the file added next.
        drive.add_account({"b1", "s1", 11, "alice", "t1", "", 0, 2, 1000});
        drive.add_file(11, "/x", 250);
        // The origin is set before the clients are installed, so that they are set up with the
        // fake's address.
        services->settings.drive_origin = drive.origin();
        app::install_drive_clients(*services);
        registry = std::make_unique<app::Registry>(services, app::command_table(), serial, pool);
    }

    // Waits for the command's answer and returns its success flag with the parsed JSON. Parsing
    // into ordered_json keeps the member order, so dump() can be compared as text.
    std::pair<bool, nlohmann::ordered_json> call(const std::string& name, nlohmann::json args) {
        std::promise<std::pair<bool, std::string>> promise;
        EXPECT_TRUE(registry->invoke_handler(name, std::move(args), false, {},
                                             [&](bool ok, std::string json) { promise.set_value({ok, json}); }));
        // The callback refers to the local promise, so the answer has to arrive before this
        // function returns.
        auto [ok, json] = promise.get_future().get();
        return {ok, nlohmann::ordered_json::parse(json)};
    }

    fakes::FakeDrive drive;
    std::shared_ptr<services::AppServices> services = std::make_shared<services::AppServices>();
    runtime::WorkerPool serial{"serial", 1};
    runtime::WorkerPool pool{"pool", 4};
    // Declared last, so it is destroyed before the pools and services it was built with.
    std::unique_ptr<app::Registry> registry;
};

TEST_F(AccountCommands, LoginAnswersTheAccountWithItsPair) {
    auto [ok, answer] = call("complete_baidu_login", {{"bduss", "b1"}, {"stoken", "s1"}});
    ASSERT_TRUE(ok) << answer;
    EXPECT_EQ(answer.dump(),
              R"({"uk":11,"username":"alice","photo":"","bduss":"b1","stoken":"s1","is_vip":0,"is_svip":2,"used":250,"total":1000,"is_valid":true})");
    auto [info_ok, info] = call("get_baidu_account_info", {{"bduss", "b1"}, {"stoken", "s1"}});
    ASSERT_TRUE(info_ok);
    EXPECT_EQ(info, answer);
    EXPECT_EQ(call("validate_baidu_account", {{"bduss", "b1"}, {"stoken", "s1"}}).second, true);
}

// Each command names itself on entry, and no line holds a cookie value.
TEST_F(AccountCommands, EntryLinesNameTheCommandAndNoSecret) {
    vextral::testing::LogCapture log;
    // Both cookie values share a prefix, so one search of the log finds either of them.
    drive.add_account({"SECRET-BDUSS", "SECRET-STOKEN", 12, "bob", "t2"});
    for (const char* name : {"complete_baidu_login", "get_baidu_account_info", "validate_baidu_account"}) {
        EXPECT_TRUE(call(name, {{"bduss", "SECRET-BDUSS"}, {"stoken", "SECRET-STOKEN"}}).first) << name;
    }
    auto messages = log.messages();
    std::vector<std::string> entries;
    for (const auto& message : messages) {
        // Other lines may be logged in between; only the entry lines are compared, but the cookie
        // search covers the whole text.
        if (message.starts_with("Webui命令: ")) entries.push_back(message);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Webui命令: complete_baidu_login 被调用",
                                                 "Webui命令: get_baidu_account_info 被调用",
                                                 "Webui命令: validate_baidu_account 被调用"}));
    EXPECT_EQ(log.text().find("SECRET-"), std::string::npos);
}

TEST_F(AccountCommands, FailuresAnswerTheirTexts) {
    auto [ok, refused] = call("complete_baidu_login", {{"bduss", "nobody"}, {"stoken", ""}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(refused, "获取用户信息失败: 获取用户信息失败: 用户未登录");
    // For validation an unknown account is a proper answer, false, and not a failure as it is for
    // login.
    EXPECT_EQ(call("validate_baidu_account", {{"bduss", "nobody"}, {"stoken", ""}}), std::make_pair(true, nlohmann::ordered_json(false)));

    // The account is known here, but the reply carries no user data. The script is used up by this
    // call: the login below gets past the user query again and fails at the quota.
    drive.script({.path = "/rest/2.0/membership/user/info", .body = R"({"error_code":0})"});
    EXPECT_EQ(call("get_baidu_account_info", {{"bduss", "b1"}, {"stoken", "s1"}}).second, "用户信息为空");

    drive.script({.path = "/api/quota", .errno_value = 4});
    auto [quota_ok, quota] = call("complete_baidu_login", {{"bduss", "b1"}, {"stoken", "s1"}});
    EXPECT_FALSE(quota_ok);
    EXPECT_EQ(quota, "获取空间信息失败: 获取空间配额失败: errno=4, errmsg=");

    auto [args_ok, args] = call("complete_baidu_login", {{"bduss", "b1"}});
    EXPECT_FALSE(args_ok);
    // The exact wording is left open; the error only has to name the missing argument.
    EXPECT_NE(args.get<std::string>().find("stoken"), std::string::npos);
}

}  // namespace
