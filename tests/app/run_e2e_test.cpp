#include <gtest/gtest.h>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/temp_dir.h"

using vextral::testing::ChildProcess;
using vextral::testing::TempDir;

namespace {

std::map<std::string, std::string> home_in(const TempDir& home, unsigned short port) {
    return {{"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_RUNTIME_DIR", (home / "run").string()},
            {"VEXTRAL_PORT", std::to_string(port)}};
}

TEST(RunEndToEnd, HeadlessProgramAnswersOverTheBridgeAndStopsOnSigterm) {
    TempDir home;
    const auto port = vextral::testing::free_loopback_port();
    ChildProcess program({VEXTRAL_BINARY, "--headless"}, home_in(home, port));

    // Log lines share standard output with the start address; skip them.
    const std::string prefix = "Vextral 已启动: http://127.0.0.1:" + std::to_string(port) + "/?token=";
    auto line = program.read_line(std::chrono::seconds(20));
    while (line && line->rfind("Vextral 已启动", 0) != 0) line = program.read_line(std::chrono::seconds(20));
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

    auto refused = client.Post("/ipc/plugin:app%7Cname", "{}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.error_output();
    // The token is printed once, to standard output, and never logged.
    EXPECT_EQ(program.error_output().find(token), std::string::npos);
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
