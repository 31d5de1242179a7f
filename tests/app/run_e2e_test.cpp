#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "batch/task_history.h"
#include "fakes/fake_drive.h"
#include "support/child_process.h"
#include "support/program_under_test.h"
#include "support/temp_dir.h"

using vextral::testing::ChildProcess;
using vextral::testing::TempDir;

namespace {

std::map<std::string, std::string> home_in(const TempDir& home, unsigned short port) {
    return vextral::testing::program_home(home.path(), port);
}

TEST(RunEndToEnd, HeadlessProgramAnswersOverTheBridgeAndStopsOnSigterm) {
    TempDir home;
    const auto port = vextral::testing::free_loopback_port();
    ChildProcess program({VEXTRAL_BINARY, "--headless"}, home_in(home, port));

    const std::string prefix = "Vextral 已启动: http://127.0.0.1:" + std::to_string(port) + "/?token=";
    auto line = program.read_line_starting_with(prefix, std::chrono::seconds(20));
    ASSERT_TRUE(line) << program.error_output();
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    const auto token = line->substr(prefix.size());
    EXPECT_EQ(token.size(), 64u);

    httplib::Client client("127.0.0.1", port);
    auto swapped = client.Get("/?token=" + token);
    ASSERT_TRUE(swapped);
    ASSERT_EQ(swapped->status, 303);
    auto cookie = swapped->get_header_value("Set-Cookie");
    httplib::Headers headers{{"Cookie", cookie.substr(0, cookie.find(';'))}};

    auto name = client.Post("/ipc/plugin:app%7Cname", headers, "{}", "application/json");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->status, 200);
    EXPECT_EQ(name->body, R"("Vextral")");

    auto db_path = client.Post("/ipc/get_db_path", headers, "{}", "application/json");
    ASSERT_TRUE(db_path);
    EXPECT_EQ(db_path->status, 200);
    EXPECT_EQ(db_path->body, nlohmann::json((home / "data" / "vextral" / "vextral.db").string()).dump());

    auto unknown = client.Post("/ipc/no_such_command", headers, "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body, R"("Command no_such_command not found")");

    // Refused requests are logged by method and path only: never their body or query.
    auto refused = client.Post("/ipc/plugin:app%7Cname?BDUSS=query-secret", R"({"bduss":"body-secret"})",
                               "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    auto wrong_token = client.Get("/?token=token-secret");
    ASSERT_TRUE(wrong_token);
    EXPECT_EQ(wrong_token->status, 403);

    // An open event stream does not hold the program up when it is asked to stop.
    std::promise<void> streaming;
    std::thread page([&] {
        httplib::Client events("127.0.0.1", port);
        events.Get(
            "/events", headers,
            [&](const httplib::Response& res) {
                if (res.status == 200) streaming.set_value();
                return true;
            },
            [](const char*, std::size_t) { return true; });
    });
    EXPECT_EQ(streaming.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.error_output();
    page.join();
    // The token is printed once, to standard output, and never logged.
    const auto log = program.error_output();
    EXPECT_NE(log.find("拒绝请求 POST /ipc/plugin:app|name"), std::string::npos) << log;
    std::string files;  // every log file the program wrote in its home
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.append(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto& secret : {token, std::string("query-secret"), std::string("body-secret"), std::string("token-secret")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(files.find(secret), std::string::npos) << secret;
    }
}

TEST(RunEndToEnd, TasksRunningAtExitAreStoppedAndClosedAsCancelled) {
    vextral::fakes::FakeDrive drive;
    drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
    drive.add_file(11, "/src/a.txt");
    drive.add_folder(11, "/dst");
    drive.set_task_running_queries(1'000'000);  // the copy polls until it is stopped

    vextral::testing::ProgramUnderTest running({{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}});
    ASSERT_TRUE(running.started()) << running.process().error_output();
    auto& program = running.process();
    auto headers = running.session();
    auto client = running.client();
    nlohmann::json args = {{"bduss", "b1"},          {"stoken", "s1"},
                           {"bdstoken", "t1"},       {"sourcePaths", {"/src/a.txt"}},
                           {"targetDirs", {"/dst"}}, {"options", {{"recursive", false}, {"target_type", "all"}}},
                           {"conflictAction", "skip"}};
    auto started = client.Post("/ipc/batch_copy_files", headers, args.dump(), "application/json");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200) << started->body;
    const auto task_id = nlohmann::json::parse(started->body).get<std::string>();
    for (int i = 0; i < 200 && drive.requests_to("/share/taskquery").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(drive.requests_to("/share/taskquery").empty()) << program.error_output();

    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.error_output();
    EXPECT_NE(program.error_output().find("取消批量任务: " + task_id), std::string::npos);

    auto history = vextral::batch::TaskHistoryDb::create(running.data_dir(), vextral::runtime::system_clock());
    ASSERT_TRUE(history);
    auto row = (*history)->get_history(task_id);
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((**row).status, "cancelled");
}

TEST(RunEndToEnd, ATakenPortEndsTheStartWithAClearError) {
    TempDir home;
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

    ChildProcess program({VEXTRAL_BINARY}, home_in(home, ntohs(address.sin_port)));
    EXPECT_NE(program.wait(), 0);
    EXPECT_NE(program.error_output().find("已被占用"), std::string::npos);
    ::close(holder);
}

}  // namespace
