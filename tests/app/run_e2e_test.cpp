/*
 * Starts the built program as a child process and talks to it over loopback HTTP as its page
 * would. The usual path is to pick a free port, read the start line from the program's output, cut
 * the token off it, swap the token for session headers and post commands under /ipc/ with them.
 * Two tests add a fake drive, which lets them decide how long a copy task stays running. Results
 * are checked in the HTTP answers, in the captured error output and in what is stored after
 * SIGTERM, so the order of waiting, stopping and reading matters throughout.
 */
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

#include "run_frame/task_history.h"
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
    // The port is chosen before the program starts, because both its environment and the expected
    // start line contain it.
    const auto port = vextral::testing::free_loopback_port();
    ChildProcess program({VEXTRAL_BINARY, "--headless"}, home_in(home, port));

    const std::string prefix = "Vextral 已启动: http://127.0.0.1:" + std::to_string(port) + "/?token=";
    auto line = program.read_line_starting_with(prefix, std::chrono::seconds(20));
    ASSERT_TRUE(line) << program.error_output();
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    // The token is whatever follows the prefix on the line, so extra text printed after it would
    // break the length check and the login below.
    const auto token = line->substr(prefix.size());
    EXPECT_EQ(token.size(), 64u);

    httplib::Client client("127.0.0.1", port);
    auto swapped = client.Get("/?token=" + token);
    ASSERT_TRUE(swapped);
    // The token is exchanged through a redirect: the 303 answer is turned into the session headers
    // that the later commands send.
    ASSERT_EQ(swapped->status, 303);
    auto headers = vextral::testing::session_of_swap(client, swapped);

    // %7C is the escaped form of the | in the command name. The refused request further down uses
    // the same path and is looked for in the log with a plain |.
    auto name = client.Post("/ipc/plugin:app%7Cname", headers, "{}", "application/json");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->status, 200);
    EXPECT_EQ(name->body, R"("Vextral")");

    auto db_path = client.Post("/ipc/get_db_path", headers, "{}", "application/json");
    ASSERT_TRUE(db_path);
    EXPECT_EQ(db_path->status, 200);
    // The expected path goes through dump() because the answer is a JSON string, with quotes and
    // any needed escapes.
    EXPECT_EQ(db_path->body, nlohmann::json((home / "data" / "vextral" / "vextral.db").string()).dump());

    auto unknown = client.Post("/ipc/no_such_command", headers, "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body, R"("Command no_such_command not found")");

    // Refused requests are logged by method and path only: never their body or query.
    auto refused = client.Post("/ipc/plugin:app%7Cname?BDUSS=query-secret", R"({"bduss":"body-secret"})",
                               "application/json");
    // This post carries no session headers, hence 401, while a wrong token gives 403. The values
    // in the query, the body and the token differ from one another, so a failure in the final
    // search tells which one was written out.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    auto wrong_token = client.Get("/?token=token-secret");
    ASSERT_TRUE(wrong_token);
    EXPECT_EQ(wrong_token->status, 403);

    // An open event stream does not hold the program up when it is asked to stop.
    std::promise<void> streaming;
    // Get blocks for as long as the stream is open, so it needs a thread of its own. Both
    // callbacks return true to keep the stream going, and the promise is set as soon as the 200
    // response arrives.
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
    // Without this wait SIGTERM could arrive before the stream is open, and the test would pass
    // without having tried the case.
    EXPECT_EQ(streaming.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    program.send_signal(SIGTERM);
    // The exit is awaited before the join, since the page thread is released when the program
    // closes its end of the stream. The error output is read after that, when nothing more can be
    // added to it.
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
    // The search covers the error output and the content of all regular files found under the
    // temporary home, for the real token as well as the three marker values.
    for (const auto& secret : {token, std::string("query-secret"), std::string("body-secret"), std::string("token-secret")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(files.find(secret), std::string::npos) << secret;
    }
}

// Stops the program in the middle of a copy and then opens its history database directly. Exit
// code 0, the cancel line in the log and a row closed as cancelled together show that shutdown
// ended the task and recorded it, instead of leaving it running.
TEST(RunEndToEnd, TasksRunningAtExitAreStoppedAndClosedAsCancelled) {
    vextral::fakes::FakeDrive drive;
    drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
    drive.add_file(11, "/src/a.txt");
    drive.add_folder(11, "/dst");
    drive.set_task_running_queries(1'000'000);  // the copy polls until it is stopped

    // The drive origin is overridden so that the program's drive requests go to the fake one,
    // which must therefore outlive the program.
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
    // Waits up to 200 times 50 ms, about ten seconds, for the first status query. It proves that
    // the copy was submitted and is being polled, so the signal hits a task that is under way.
    for (int i = 0; i < 200 && drive.requests_to("/share/taskquery").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(drive.requests_to("/share/taskquery").empty()) << program.error_output();

    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.error_output();
    EXPECT_NE(program.error_output().find("取消批量任务: " + task_id), std::string::npos);

    // The database is opened after the program has exited, so the row read here is its final
    // state.
    auto history = vextral::run_frame::TaskHistoryDb::create(running.data_dir(), vextral::runtime::system_clock());
    ASSERT_TRUE(history);
    auto row = (*history)->get_history(task_id);
    // The result is nested: the outer level must hold, and then the inner one, before **row may be
    // read.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((**row).status, "cancelled");
}

// The bridge's session, from the token the program prints at start.
httplib::Headers open_session(ChildProcess& program, unsigned short port) {
    const std::string prefix = "Vextral 已启动: http://127.0.0.1:" + std::to_string(port) + "/?token=";
    auto line = program.read_line_starting_with(prefix, std::chrono::seconds(20));
    // Empty headers mean that the start line did not come within 20 seconds. Callers test for that
    // before they send commands.
    if (!line) return {};
    httplib::Client client("127.0.0.1", port);
    auto swapped = client.Get("/?token=" + line->substr(prefix.size()));
    return vextral::testing::session_of_swap(client, swapped);
}

// A program under test and the calls the interface makes.
struct Page {
    httplib::Client client;
    httplib::Headers headers;

    // Construction waits for the program's start line, so a Page has to be made after its process
    // and belongs to that one run. The session is opened through a separate client, and the
    // headers alone carry it over to this one.
    Page(ChildProcess& program, unsigned short port) : client("127.0.0.1", port), headers(open_session(program, port)) {}

    // The command's answer, or the error text as a JSON string after "!".
    std::string call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        auto answer = client.Post("/ipc/" + name, headers, args.dump(), "application/json");
        if (!answer) return "no answer";
        // No JSON text begins with "!", so an error cannot be mistaken for a successful answer
        // that happens to be a string.
        return answer->status == 200 ? answer->body : "!" + answer->body;
    }
};

// A change of the data folder stays with the folder in use until the restart
// ("重启后生效"): the accounts page's handle keeps working, and the rows written
// meanwhile, a batch task's history and an account, are there after it.
TEST(RunEndToEnd, ADataFolderChangeKeepsTheRowsWrittenBeforeTheRestart) {
    vextral::fakes::FakeDrive drive;
    drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
    drive.add_file(11, "/src/a.txt");
    drive.add_folder(11, "/dst");
    // With no running queries to sit through, the copy can finish quickly, which the wait on the
    // task list below relies on.
    drive.set_task_running_queries(0);
    TempDir home;
    const auto port = vextral::testing::free_loopback_port();
    // Both runs get this same environment, so the second one finds the same home and port and
    // differs in nothing but what the first one stored.
    auto env = home_in(home, port);
    env["VEXTRAL_DRIVE_ORIGIN"] = drive.origin();
    const auto old_db = (home / "data" / "vextral" / "vextral.db").string();
    const auto new_dir = home / "chosen";
    std::filesystem::create_directories(new_dir);

    std::string task_id;
    {
        // The inner scope ends the first process and its page before the second one starts on the
        // same port.
        ChildProcess program({VEXTRAL_BINARY, "--headless"}, env);
        Page page(program, port);
        ASSERT_FALSE(page.headers.empty()) << program.error_output();
        const nlohmann::json db = {{"db", "sqlite:" + old_db}};
        ASSERT_EQ(page.call("plugin:sql|load", db), nlohmann::json("sqlite:" + old_db).dump());

        ASSERT_EQ(page.call("set_data_path", {{"newPath", new_dir.string()}}), "null");
        // The two answers differ on purpose: the database path is still the one in use, while the
        // data path already reports the newly chosen folder.
        EXPECT_EQ(page.call("get_db_path"), nlohmann::json(old_db).dump());
        EXPECT_EQ(page.call("get_data_path"),
                  nlohmann::ordered_json({{"current_path", new_dir.string()},
                                          {"default_path", (home / "data" / "vextral").string()},
                                          {"is_custom", true}})
                      .dump());

        // The accounts page goes on with the handle it opened before the change.
        auto insert = db;
        insert["query"] =
            "INSERT OR REPLACE INTO baidu_accounts (uk, username, photo, bduss, stoken, last_login_at, created_at, "
            "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
        // The values bind by position, from $1 as uk to $8 as updated_at; the nullptr becomes a
        // NULL photo.
        insert["values"] = {11, "alice", nullptr, "b1", "s1", 1, 1, 1};
        EXPECT_EQ(page.call("plugin:sql|execute", insert), "[1,11]");
        // Loading the old path again must still succeed after the change, as a page that reloads
        // before the restart would do.
        ASSERT_EQ(page.call("plugin:sql|load", db), nlohmann::json("sqlite:" + old_db).dump());

        nlohmann::json args = {{"bduss", "b1"},          {"stoken", "s1"},
                               {"bdstoken", "t1"},       {"sourcePaths", {"/src/a.txt"}},
                               {"targetDirs", {"/dst"}}, {"options", {{"recursive", false}, {"target_type", "all"}}},
                               {"conflictAction", "skip"}};
        auto started = page.call("batch_copy_files", args);
        ASSERT_NE(started.front(), '!') << started;
        task_id = nlohmann::json::parse(started).get<std::string>();
        // Allows about ten seconds, 400 times 25 ms, for the task list to become empty. Stopping
        // earlier could cancel the copy, and the history row would then not read success.
        for (int i = 0; i < 400 && page.call("list_batch_tasks") != "[]"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        program.send_signal(SIGTERM);
        ASSERT_EQ(program.wait(), 0) << program.error_output();
    }

    ChildProcess program({VEXTRAL_BINARY, "--headless"}, env);
    Page page(program, port);
    ASSERT_FALSE(page.headers.empty()) << program.error_output();
    // The restarted program must now use the database in the chosen folder, and the rows written
    // to the old one have to be found there.
    const auto moved_db = (new_dir / "vextral.db").string();
    EXPECT_EQ(page.call("get_db_path"), nlohmann::json(moved_db).dump());
    auto history = nlohmann::json::parse(page.call("get_batch_history"));
    // Exactly one row, with the id from before the restart, shows that the history was carried
    // over without loss or duplication.
    ASSERT_EQ(history.size(), 1u) << history;
    EXPECT_EQ(history[0]["task_id"], task_id);
    EXPECT_EQ(history[0]["status"], "success");
    const nlohmann::json db = {{"db", "sqlite:" + moved_db}};
    ASSERT_EQ(page.call("plugin:sql|load", db), nlohmann::json("sqlite:" + moved_db).dump());
    auto select = db;
    select["query"] = "SELECT uk, username FROM baidu_accounts";
    select["values"] = nlohmann::json::array();
    // Reading the account through the new path covers the row that was inserted over the old
    // handle after the folder had been changed.
    EXPECT_EQ(page.call("plugin:sql|select", select), R"([{"uk":11,"username":"alice"}])");
    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.error_output();
}

TEST(RunEndToEnd, ATakenPortEndsTheStartWithAClearError) {
    TempDir home;
    // The port field stays zero, so the system picks a free port at bind, and getsockname reads
    // back which one. The socket listens and stays open until the program has exited, so the port
    // is really taken for the whole start.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

    // The port is stored in network byte order and needs ntohs before it goes into the
    // environment. The program has to give up by itself here, because the test sends it no signal.
    ChildProcess program({VEXTRAL_BINARY}, home_in(home, ntohs(address.sin_port)));
    EXPECT_NE(program.wait(), 0);
    EXPECT_NE(program.error_output().find("已被占用"), std::string::npos);
    ::close(holder);
}

}  // namespace
