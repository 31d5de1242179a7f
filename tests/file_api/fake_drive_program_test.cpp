#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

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
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(FakeDriveProgram, PrintsItsPortAndServesTheSeed) {
    vextral::testing::TempDir dir;
    std::ofstream(dir / "seed.json") << R"({"accounts":[{"bduss":"b","stoken":"s","uk":7,"username":"u",
        "files":[{"path":"/视频/a.mp4","size":9}]}]})";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        auto seed = (dir / "seed.json").string();
        execl(FAKE_DRIVE_BINARY, FAKE_DRIVE_BINARY, "--seed", seed.c_str(), "--file", "7:/b.txt:3", nullptr);
        _exit(127);
    }
    Child child{pid};
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    int port = 0;
    ASSERT_EQ(std::fscanf(stream, "port=%d", &port), 1);
    {
        file_api::FileApiClient client("http://127.0.0.1:" + std::to_string(port));
        auto root = client.list_files("b", "s", "/");
        ASSERT_TRUE(root) << root.error().message;
        EXPECT_EQ(root->list.size(), 2u);
        auto videos = client.list_files("b", "s", "/视频");
        ASSERT_TRUE(videos);
        ASSERT_EQ(videos->list.size(), 1u);
        EXPECT_EQ(videos->list[0].size, 9);
    }  // the client closes its connections before the program stops
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status));
    std::fclose(stream);
}

}  // namespace
