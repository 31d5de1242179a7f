/*
 * Runs the fake drive as a separate process and talks to it over HTTP with the real client. Each
 * test writes a seed file, starts the program with it, and reads the port from the program's first
 * line of output before connecting. The child process is stopped and collected even when a check
 * ends the test early.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "file_api/file_api_client.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

// Stops the program however the test ends.
struct Child {
    pid_t pid;
    ~Child() {
        // kill with 0 signals the caller's whole process group and with -1 every process it may
        // reach, so neither value may get through.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The program started with `args`; its port read from the first line.
struct Program {
    Child child{-1};
    FILE* stream = nullptr;
    int port = 0;

    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        child.pid = fork();
        if (child.pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(FAKE_DRIVE_BINARY)};
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(FAKE_DRIVE_BINARY, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process.
            _exit(127);
        }
        // While the parent held the write end, a program that died without printing would leave
        // the read below waiting forever. Now it sees the end of the output, and the port stays 0.
        close(out[1]);
        stream = fdopen(out[0], "r");
        if (std::fscanf(stream, "port=%d", &port) != 1) port = 0;
    }
    ~Program() {
        if (stream) std::fclose(stream);
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST(FakeDriveProgram, PrintsItsPortAndServesTheSeed) {
    vextral::testing::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the seed is complete before
    // the program starts.
    std::ofstream(dir / "seed.json") << R"({"accounts":[{"bduss":"b","stoken":"s","uk":7,"username":"u",
        "files":[{"path":"/视频/a.mp4","size":9}]}]})";
    Program program({"--seed", (dir / "seed.json").string(), "--file", "7:/b.txt:3"});
    ASSERT_GT(program.port, 0);
    {
        file_api::FileApiClient client(program.origin());
        auto root = client.list_files({"b", "s"}, {.dir = "/"});
        ASSERT_TRUE(root) << root.error().message;
        // The folder /视频, which exists through the path of its file, and b.txt from the command
        // line.
        EXPECT_EQ(root->list.size(), 2u);
        auto videos = client.list_files({"b", "s"}, {.dir = "/视频"});
        ASSERT_TRUE(videos);
        ASSERT_EQ(videos->list.size(), 1u);
        EXPECT_EQ(videos->list[0].size, 9);
    }  // the client closes its connections before the program stops
    kill(program.child.pid, SIGTERM);
    int status = 0;
    waitpid(program.child.pid, &status, 0);
    // Already collected, so the destructor must not signal or wait for this process again.
    program.child.pid = 0;
    // Holds only if the program ended by itself after SIGTERM; being killed by the signal would
    // not count as an exit.
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(FakeDriveProgram, DriveTasksAnswerRunningAsOftenAsTold) {
    vextral::testing::TempDir dir;
    std::ofstream(dir / "seed.json") << R"({"accounts":[{"bduss":"b","stoken":"s","uk":7,"bdstoken":"t",
        "folders":["/to"],"files":[{"path":"/a.txt"}]}]})";
    Program program({"--seed", (dir / "seed.json").string(), "--task-running-queries", "2"});
    ASSERT_GT(program.port, 0);
    file_api::FileApiClient client(program.origin());
    auto task = client.copy_files({"b", "s", "t"}, {{"/a.txt", "/to", "a.txt", std::nullopt}});
    ASSERT_TRUE(task) << task.error().message;
    std::vector<std::string> statuses;
    // With two running answers ordered, the third query is the first to report success.
    for (int i = 0; i < 3; ++i) {
        auto status = client.query_task_status({"b", "s"}, task->taskid);
        ASSERT_TRUE(status) << status.error().message;
        statuses.push_back(status->status);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"running", "running", "success"}));
    auto copied = client.list_files({"b", "s"}, {.dir = "/to"});
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->list.size(), 1u);
    EXPECT_EQ(copied->list[0].server_filename, "a.txt");
}

}  // namespace
