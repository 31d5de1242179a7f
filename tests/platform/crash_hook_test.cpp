/*
 * Checks crash reporting from end to end: a test provokes a failure, then reads the log back and
 * parses it into pairs of message and location. Failures that end the process run inside
 * EXPECT_EXIT, so a child process dies and the parent parses what it left on disk. Failures that a
 * worker survives run in the test process itself. The parser accepts only whole reports laid end
 * to end, so a torn or mixed write shows up as leftover text. The last cases cover a link in place
 * of the log's folder and the reader that decides whether a file holds anything worth reporting.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "app/registry.h"
#include "platform/crash_report.h"
#include "platform/crash_hook.h"
#include "runtime/worker_pool.h"
#include "support/isolated_home.h"

namespace fs = std::filesystem;
using namespace vextral;
namespace vt = vextral::testing;

namespace {

// A file that does not open gives an empty string, not an error, so a missing log reaches the
// tests as zero reports and fails their count.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// One whole report: header, the four fields, footer and the empty line.
const std::regex kReport(
    R"(=== CRASH REPORT ===\nTimestamp: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\nMessage: ([^]*?)\nLocation: (\S+:\d+:\d+)\nBacktrace:\n[^]*?\n=== END ===\n\n)");

// Peels whole reports off the front of the text, one per round, and stops at the first place where
// none begins. Two good reports give two pairs and an empty rest; one report followed by "abc"
// gives one pair and a failed expectation.
std::vector<std::pair<std::string, std::string>> reports_in(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> reports;
    std::string rest = text;
    std::smatch match;
    // match_continuous ties each match to the start of rest. Without it the search would skip over
    // damaged text and find the next good report.
    while (std::regex_search(rest, match, kReport, std::regex_constants::match_continuous)) {
        reports.emplace_back(match[1], match[2]);
        // The suffix becomes a new string before rest is replaced, because match holds iterators
        // into the old contents of rest.
        rest = match.suffix();
    }
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(rest, "") << "text after the last whole report";
    return reports;
}

// The tests count the reports in the log exactly, so they rely on each fixture starting with a log
// that holds none.
class CrashHookTest : public ::testing::Test {
protected:
    vt::IsolatedHome home_;
    // Must stay below home_: members are initialised in order of declaration, and the path has to
    // be worked out with the isolated home already in place.
    fs::path crash_log_ = platform::crash_log_path();
};

}  // namespace

// Pins the exact text that kReport parses. The newline inside the message is kept as it is, so a
// message may cover several lines before "Location:".
TEST(CrashReport, HasItsNinePiecesInOrder) {
    EXPECT_EQ(platform::format_crash_report("2024-05-06 07:08:09", "boom\nsecond line", "src/a.cpp:12:5", "  0: f\n  1: g"),
              "=== CRASH REPORT ===\nTimestamp: 2024-05-06 07:08:09\nMessage: boom\nsecond line\n"
              "Location: src/a.cpp:12:5\nBacktrace:\n  0: f\n  1: g\n=== END ===\n\n");
}

TEST_F(CrashHookTest, TheCrashLogLivesInThePrivateTemporaryFolder) {
    EXPECT_EQ(crash_log_, home_.crash_log());
    platform::write_crash_report(crash_log_, "m", "f.cpp:1:1");
    // Masking with perms::all leaves the nine permission bits, so the folder must be exactly 0700
    // and the file 0600.
    EXPECT_EQ(fs::status(crash_log_.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(crash_log_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CrashHookTest, AThrowingCommandLeavesOneReportAndTheProcessGoesOn) {
    platform::install_crash_hook(crash_log_);
    std::vector<services::CommandSpec> table = {
        {"throws", services::CommandKind::Asynchronous,
         [](const common::CommandArgs&, services::CommandContext&) -> services::CommandResult { throw std::runtime_error("broken"); }},
        {"answers", services::CommandKind::Synchronous,
         [](const common::CommandArgs&, services::CommandContext&) -> services::CommandResult { return 1; }},
    };
    // Declared before the registry, so the pools are destroyed after it.
    runtime::WorkerPool serial("serial", 1), pool("pool", 4);
    app::Registry registry(std::make_shared<services::AppServices>(), table, serial, pool);
    // Turns the callback into a blocking call: the answer may be set on a pool thread, and get()
    // waits for it while the promise is still in scope.
    auto call = [&](const std::string& name) {
        std::promise<std::pair<bool, std::string>> answer;
        registry.invoke_handler(name, nlohmann::json::object(), false, {},
                                [&](bool ok, std::string json) { answer.set_value({ok, json}); });
        return answer.get_future().get();
    };
    EXPECT_FALSE(call("throws").first);
    // A second command on the same registry shows that the throw harmed neither the process nor
    // the dispatching. The integer 1 comes back as the JSON text "1".
    EXPECT_EQ(call("answers"), (std::pair<bool, std::string>{true, "1"}));

    // Read without any wait, so the report has to be on disk by the time the answers arrive.
    auto reports = reports_in(read_file(crash_log_));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "uncaught exception in command throws: broken");
}

TEST_F(CrashHookTest, AFatalErrorOffTheMainThreadIsReportedOnceAndEndsOnlyItsTask) {
    platform::install_crash_hook(crash_log_);
    // Lives outside the pool's block so that it outlives the worker that sets it.
    std::promise<void> done;
    {
        runtime::WorkerPool one("one", 1);
        one.post([] { platform::fatal("Failed to create Thing"); });
        // The single worker takes this only after the first job's boundary has finished.
        one.post([&] { done.set_value(); });
        done.get_future().wait();
    }
    auto reports = reports_in(read_file(crash_log_));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Failed to create Thing");
    // The location must name the file that called fatal, not the one that implements it; the
    // leading .* allows any directory in front.
    EXPECT_TRUE(std::regex_match(reports[0].second, std::regex(R"(.*crash_hook_test\.cpp:\d+:\d+)"))) << reports[0].second;
}

// The hook is installed inside the child, so the test process keeps its own handlers. EXPECT_EXIT
// matches its pattern against the child's stderr, so the report has to appear there as well as in
// the log.
TEST_F(CrashHookTest, AFatalErrorOnTheMainThreadExitsWith101AfterItsReport) {
    EXPECT_EXIT(
        {
            platform::install_crash_hook(crash_log_);
            platform::fatal("Failed to init database");
        },
        ::testing::ExitedWithCode(101), "Message: Failed to init database");
    auto reports = reports_in(read_file(crash_log_));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Failed to init database");
    EXPECT_TRUE(std::regex_match(reports[0].second, std::regex(R"(.*crash_hook_test\.cpp:\d+:\d+)")));
}

TEST_F(CrashHookTest, TerminateReportsThePayloadAndExitsWith101) {
    // Each thrower runs as the body of a std::thread, where an escaping exception calls
    // std::terminate. Exceptions, strings and literals give their own text; another type, such as
    // the int 42, gives a fixed message.
    struct Case {
        std::function<void()> thrower;
        std::string message;
    } cases[] = {
        {[] { throw std::runtime_error("from a thread"); }, "from a thread"},
        {[] { throw std::string("owned text"); }, "owned text"},
        {[] { throw "static text"; }, "static text"},
        {[] { throw 42; }, "Box<dyn Any>"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                platform::install_crash_hook(crash_log_);
                std::thread(c.thrower).join();
            },
            ::testing::ExitedWithCode(101), "CRASH REPORT");
    }
    auto reports = reports_in(read_file(crash_log_));
    ASSERT_EQ(reports.size(), 4u);
    // Each EXPECT_EXIT waits for its child to end, so the four reports stand in the order of the
    // cases.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(reports[i].first, cases[i].message);
}

TEST_F(CrashHookTest, AFatalSignalAppendsAReportAndStillKillsTheProcess) {
    // Written by the parent beforehand, so that a handler which truncated the log would lose it
    // and leave one report instead of two.
    platform::write_crash_report(crash_log_, "an earlier report", "a.cpp:1:1");
    EXPECT_EXIT(
        {
            platform::install_crash_hook(crash_log_);
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "fatal signal SIGSEGV");
    auto reports = reports_in(read_file(crash_log_));
    ASSERT_EQ(reports.size(), 2u);  // appended, never truncated
    EXPECT_EQ(reports[0].first, "an earlier report");
    // Only the start is compared, which leaves room for more text after the signal's name.
    EXPECT_TRUE(reports[1].first.starts_with("fatal signal SIGSEGV")) << reports[1].first;
}

// Each frame takes a page of stack, so the thread's stack runs out quickly.
[[gnu::noinline]] int overflow_the_stack(int depth) {
    if (depth < 0) return 0;  // never: the stack runs out first
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    // Using frame[0] after the call keeps this frame alive during it, so the recursion cannot be
    // turned into a loop. At 4096 bytes or more a frame, 8 MiB of stack would last about 2,000
    // calls.
    return overflow_the_stack(depth + 1) + frame[0];
}

// A handler cannot run on a stack that is used up, so it needs an alternate one. POSIX sets that
// per thread, which is why the overflow happens on a worker and not on the main thread.
TEST_F(CrashHookTest, AStackOverflowOnAWorkerThreadStillWritesItsReport) {
    EXPECT_EXIT(
        {
            platform::install_crash_hook(crash_log_);
            runtime::WorkerPool pool("deep", 1);
            pool.post([] { overflow_the_stack(0); });
            pool.shutdown();
        },
        ::testing::KilledBySignal(SIGSEGV), "fatal signal SIGSEGV");
    auto reports = reports_in(read_file(crash_log_));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].first.starts_with("fatal signal SIGSEGV")) << reports[0].first;
}

TEST_F(CrashHookTest, ConcurrentReportsDoNotInterleave) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] { platform::write_crash_report(crash_log_, "report " + std::to_string(i), "x.cpp:1:1"); });
    }
    for (auto& thread : threads) thread.join();
    auto reports = reports_in(read_file(crash_log_));
    // Only the count is checked, as the threads may write in any order; mixed text would already
    // fail inside reports_in.
    EXPECT_EQ(reports.size(), 8u);
}

TEST_F(CrashHookTest, ALinkInPlaceOfThePrivateFolderIsNotFollowed) {
    // A symbolic link where the private folder should be is not followed.
    fs::create_directories(home_.root() / "elsewhere");
    // The target exists and is a directory, so a writer that followed the link would succeed and
    // leave its file there.
    fs::create_directory_symlink(home_.root() / "elsewhere", crash_log_.parent_path());
    platform::write_crash_report(crash_log_, "m", "f.cpp:1:1");
    EXPECT_FALSE(fs::exists(home_.root() / "elsewhere" / "vextral_crash.log"));
}

TEST(ReadTextFile, ReturnsTextOnlyWhenThereIsSomethingToReport) {
    vt::TempDir dir;
    auto file = dir / "crash.log";
    struct Case {
        std::string content;
        bool reported;
    } cases[] = {
        {"", false},
        {" \n\t\r\n  ", false},
        {"\u3000\u00a0\n", false},  // Unicode white space only
        {"\xff\xfe report", false},  // not UTF-8
        {"  === CRASH REPORT ===\n\n", true},
        {"中文", true},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the content is flushed
        // before it is read back.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        auto text = platform::read_text_file(file);
        EXPECT_EQ(text.has_value(), c.reported) << c.content;
        if (text) {
            EXPECT_EQ(*text, c.content);  // untrimmed
        }
    }
    EXPECT_FALSE(platform::read_text_file(dir / "missing.log"));
    fs::create_symlink(file, dir / "link.log");
    // The target still holds the last case's text, which was reported when read directly, so it is
    // the link itself that is refused.
    EXPECT_FALSE(platform::read_text_file(dir / "link.log"));
}
