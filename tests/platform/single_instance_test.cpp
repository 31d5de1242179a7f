/*
 * Checks how several starts sharing one folder settle which is first, and how a later one gets the
 * first one's answer. The first must call serve before others ask; each ask_running then runs the
 * served callback and returns its string. The cases cover one process, a forked child and a
 * leftover socket file.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

using vextral::platform::SingleInstance;
using vextral::testing::TempDir;

namespace {

TEST(SingleInstance, ASecondStartAsksTheFirstToShowAndGetsItsAddress) {
    TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.is_first());
    // Atomic because serve has returned while this thread waits in ask_running, so the callback
    // runs on another thread.
    std::atomic<int> shown{0};
    first.serve([&] {
        ++shown;
        return std::string("http://127.0.0.1:17385/?token=abc");
    });

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.is_first());
    EXPECT_EQ(second.ask_running(), "http://127.0.0.1:17385/?token=abc");
    EXPECT_EQ(second.ask_running(), "http://127.0.0.1:17385/?token=abc");
    EXPECT_EQ(shown.load(), 2);
    // Only the owner may read or write the socket, since the answer carries a token.
    EXPECT_EQ(std::filesystem::status(dir.path() / "instance.sock").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The lock holds across processes: a child started while we run is the later start.
TEST(SingleInstance, AnotherProcessIsTheLaterStart) {
    TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.is_first());
    first.serve([] { return std::string("address-of-first"); });

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, as its assertions would not reach the parent. _exit
    // skips the destructors of the copied first and dir, which belong to the parent.
    if (child == 0) {
        SingleInstance later(dir.path());
        auto answer = later.ask_running();
        ::_exit(!later.is_first() && answer && *answer == "address-of-first" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SingleInstance, TheNextStartAfterTheFirstEndedIsFirstAgain) {
    TempDir dir;
    { SingleInstance first(dir.path()); ASSERT_TRUE(first.is_first()); }
    // A socket file left behind (an instance that was killed) does not stand in the way.
    std::ofstream(dir.path() / "instance.sock") << "stale";
    // Being first does not depend on the socket path being free; serve then has to replace the
    // stale file for the next ask to work.
    SingleInstance again(dir.path());
    ASSERT_TRUE(again.is_first());
    again.serve([] { return std::string("fresh"); });
    SingleInstance later(dir.path());
    EXPECT_EQ(later.ask_running(), "fresh");
}

}  // namespace
