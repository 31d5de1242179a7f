/*
 * Checks how log lines are formatted, which targets a default setup picks, and how a log file
 * rotates by size. The logging tests send lines through the shared logging functions and read them
 * back from a capture or from files; the rotation tests drive RotatingFile directly in a temporary
 * folder, mostly with a fixed clock so that rotated names are known beforehand. Time zone,
 * environment, logging setup and standard streams belong to the whole process, so the tests set
 * what they depend on before the call that uses it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "platform/log_format.h"
#include "platform/log_setup.h"
#include "platform/logging.h"
#include "platform/rotating_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace vextral;
namespace vt = vextral::testing;
using vextral::logging::Level;
using vextral::logging::RotatingFile;

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison, not an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Bare names of one folder level, in a set because directory order is unspecified; a missing
// folder throws.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// An existing file is truncated, and a missing one is created even when the content is empty.
void touch(const fs::path& path, std::string_view content = "") { std::ofstream(path, std::ios::binary) << content; }

// Expected time stamps are written in UTC, so this must run before a line or a rotated name is
// formed. The zone stays set for the rest of the process.
void use_utc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// 2023-11-14 22:13:20 UTC
constexpr std::time_t kFixedTime = 1'700'000'000;

}  // namespace

TEST(LogFormat, LinesCarryDateTimeTargetAndLevelInBrackets) {
    use_utc();
    // Line breaks become the two characters \n or \r and other control bytes become \x with two
    // hex digits, while a tab passes through. The closing newline comes from the formatter, not
    // the message.
    struct Case {
        Level level;
        std::string message, expected;
    } cases[] = {
        {Level::Info, "数据库初始化完成", "[2023-11-14][22:13:20][vextral::db][INFO] 数据库初始化完成\n"},
        {Level::Warn, "w", "[2023-11-14][22:13:20][vextral::db][WARN] w\n"},
        // Outside text cannot start a line of its own.
        {Level::Error, "two\nlines", "[2023-11-14][22:13:20][vextral::db][ERROR] two\\nlines\n"},
        {Level::Warn, "ok\r\n[2026-01-01][00:00:00][vextral][ERROR] forged\x01\x7f\tend",
         "[2023-11-14][22:13:20][vextral::db][WARN] ok\\r\\n[2026-01-01][00:00:00][vextral][ERROR] forged\\x01\\x7f\tend\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(logging::format_line(c.level, "vextral::db", c.message, kFixedTime), c.expected);
    // Zero-padded fields early in the year and the day.
    EXPECT_EQ(logging::format_line(Level::Info, "vextral", "x", 1'704'070'861), "[2024-01-01][01:01:01][vextral][INFO] x\n");
}

TEST(Logging, OnlyInfoAndAboveReachTheTargetsInTheLineFormat) {
    vt::LogCapture capture;
    logging::write(Level::Debug, "vextral", "debug");
    logging::write(Level::Trace, "vextral", "trace");
    logging::info("vextral::commands::settings", "信息 {}", 1);
    logging::warn("vextral", "警告");
    logging::error("vextral::db::migrations", "错误");
    // The real clock stamps these lines, so date and time can be matched only by shape; the
    // records below are compared without them.
    std::regex line(R"(^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[vextral(::\w+)*\]\[(INFO|WARN|ERROR)\] .*$)");
    auto text = capture.text();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(capture.records(), (std::vector<std::string>{"[vextral::commands::settings][INFO] 信息 1",
                                                           "[vextral][WARN] 警告",
                                                           "[vextral::db::migrations][ERROR] 错误"}));
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);) EXPECT_TRUE(std::regex_match(each, line)) << each;
}

// Eight threads of 200 lines make 1600 records, so a lost line fails the count. The hundred x's
// make lines long enough for interleaved writes to break the pattern, which must match the whole
// record.
TEST(Logging, LinesFromManyThreadsStayWhole) {
    vt::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // thread runs.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) logging::info("vextral", "thread {} line {} {}", t, i, std::string(100, 'x'));
        });
    }
    for (auto& thread : threads) thread.join();
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1600u);
    std::regex whole(R"(\[vextral\]\[INFO\] thread \d line \d+ x{100})");
    for (const auto& record : records) ASSERT_TRUE(std::regex_match(record, whole)) << record;
}

// Standard output and standard error pointed at `out` and `err` while it lives.
class RedirectedStreams {
public:
    RedirectedStreams(const fs::path& out, const fs::path& err)
        : saved_out_(::dup(STDOUT_FILENO)), saved_err_(::dup(STDERR_FILENO)) {
        int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // For equal paths both descriptors share one open file, as when a terminal serves as
        // output and error.
        int err_fd = out == err ? ::dup(out_fd) : ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::close(out_fd);
        ::close(err_fd);
    }
    // Putting the saved descriptors back also closes the redirected ones, so later test output
    // reaches the real streams.
    ~RedirectedStreams() {
        ::dup2(saved_out_, STDOUT_FILENO);
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_out_);
        ::close(saved_err_);
    }

private:
    int saved_out_;
    int saved_err_;
};

TEST(Logging, ALineReachesAStreamSharedByOutputAndErrorOnce) {
    vt::TempDir home;
    {
        RedirectedStreams apart(home / "out", home / "err");
        EXPECT_TRUE(logging::default_setup().standard_error);
    }
    // The result is carried out of the block so that a failure is reported after the streams are
    // restored, not into the redirected file.
    bool standard_error = true;
    {
        RedirectedStreams together(home / "terminal", home / "terminal");
        standard_error = logging::default_setup().standard_error;
    }
    EXPECT_FALSE(standard_error);
}

TEST(Logging, DefaultTargetsAreTheFrameworkAndTheProgramLogFolders) {
    vt::TempDir home;
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    auto setup = logging::default_setup();
    EXPECT_TRUE(setup.standard_output);
    EXPECT_EQ(setup.max_file_bytes, 10'000'000u);
    EXPECT_EQ(setup.rotated_files_kept, 30u);
    ASSERT_EQ(setup.files.size(), 2u);
    EXPECT_EQ(setup.files[0].folder, home / "state" / "vextral" / "logs");
    EXPECT_EQ(setup.files[0].base_name, "Vextral");
    EXPECT_EQ(setup.files[1].folder, home / "data" / "vextral" / "logs");
    EXPECT_EQ(setup.files[1].base_name, "vextral");

    // With both streams off, the line below can go only to the two files. It is read back while
    // they are still configured, so it must have reached them when the call returns.
    setup.standard_output = false;
    setup.standard_error = false;
    logging::configure(std::move(setup));
    logging::info("vextral", "to both files");
    EXPECT_NE(read_file(home / "state" / "vextral" / "logs" / "Vextral.log").find("to both files"), std::string::npos);
    EXPECT_NE(read_file(home / "data" / "vextral" / "logs" / "vextral.log").find("to both files"), std::string::npos);
    EXPECT_EQ(logging::active_log_files(),
              (std::vector<fs::path>{home / "state" / "vextral" / "logs" / "Vextral.log",
                                     home / "data" / "vextral" / "logs" / "vextral.log"}));
    // Replaces the setup while the temporary folder still exists, so later tests do not log into
    // it.
    logging::configure({});
}

TEST(RotatingFile, RotatesBeforeAWriteWouldPassTheLimit) {
    use_utc();
    vt::TempDir dir;
    {
        RotatingFile file(dir.path(), "vextral", 100, 30, [] { return kFixedTime; });
        file.write(std::string(89, 'a') + "\n");  // 90 bytes
        file.write(std::string(9, 'b') + "\n");   // 100: exactly at the limit, no rotation
        file.write("c\n");                        // 102 would pass it
    }
    EXPECT_EQ(read_file(dir / "vextral_2023-11-14_22-13-20.log"), std::string(89, 'a') + "\n" + std::string(9, 'b') + "\n");
    EXPECT_EQ(read_file(dir / "vextral.log"), "c\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"vextral.log", "vextral_2023-11-14_22-13-20.log"}));
}

// The 50 bytes pass the limit of 10 on their own, but rotating first would only set aside an empty
// file.
TEST(RotatingFile, AnOversizedLineInAnEmptyFileIsWrittenWithoutRotating) {
    vt::TempDir dir;
    RotatingFile file(dir.path(), "vextral", 10, 30);
    file.write(std::string(50, 'x'));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"vextral.log"}));
}

TEST(RotatingFile, KeepsThirtyRotatedFilesDeletingTheOldestByTimeStamp) {
    use_utc();
    // The rotation itself adds one file to those present: 35 become 36, so 6 go to leave 30, while
    // 29 become 30 and none goes.
    struct Case {
        int present;
        int deleted;
    } cases[] = {{29, 0}, {35, 6}, {30, 1}, {0, 0}};
    for (const auto& c : cases) {
        vt::TempDir dir;
        std::vector<std::string> rotated;
        // With 35 files the names run past day 31. They must still count as rotated files, or
        // fewer than 6 would be deleted.
        for (int i = 0; i < c.present; ++i) {
            // Days in 2020: older than the rotation time stamp, sorted by name as in time.
            rotated.push_back(fmt::format("vextral_2020-01-{:02}_00-00-00.log", i + 1));
        }
        // Shuffled creation order: the age comes from the name, not the file system.
        std::vector<std::string> creation = rotated;
        std::reverse(creation.begin(), creation.end());
        for (const auto& name : creation) touch(dir / name, "old");
        // These 60 bytes count towards the limit although an earlier writer left them: with the 9
        // of the new line they make 69, past 64, so the single write rotates.
        touch(dir / "vextral.log", std::string(60, 'x'));
        touch(dir / "other_2020-01-01_00-00-00.log");  // another target's file
        touch(dir / "vextral_2019-01-01_00-00-00.log.bak");

        RotatingFile file(dir.path(), "vextral", 64, 30, [] { return kFixedTime; });
        file.write("new line\n");

        auto names = names_in(dir.path());
        for (int i = 0; i < c.present; ++i) {
            EXPECT_EQ(names.count(rotated[i]), i < c.deleted ? 0u : 1u) << c.present << " " << rotated[i];
        }
        EXPECT_EQ(names.count("vextral_2023-11-14_22-13-20.log"), 1u);
        EXPECT_EQ(names.count("other_2020-01-01_00-00-00.log"), 1u);
        EXPECT_EQ(names.count("vextral_2019-01-01_00-00-00.log.bak"), 1u);
        // The underscore leaves out the active file, and the ending leaves out the .bak file.
        auto kept = std::count_if(names.begin(), names.end(), [](const std::string& n) {
            return n.starts_with("vextral_") && n.ends_with(".log");
        });
        EXPECT_EQ(kept, std::min(c.present - c.deleted + 1, 30)) << c.present;
        EXPECT_EQ(read_file(dir / "vextral.log"), "new line\n");
    }
}

// Every line is exactly 10 bytes, the limit, so each write after the first rotates. The fixed
// clock gives both rotations the same name.
TEST(RotatingFile, ASecondRotationInOneSecondKeepsTheEarlierFileAsBak) {
    use_utc();
    vt::TempDir dir;
    RotatingFile file(dir.path(), "vextral", 10, 30, [] { return kFixedTime; });
    file.write("first-000\n");
    file.write("second-00\n");  // rotates "first"
    file.write("third-000\n");  // rotates "second" onto the same name
    EXPECT_EQ(read_file(dir / "vextral_2023-11-14_22-13-20.log.bak"), "first-000\n");
    EXPECT_EQ(read_file(dir / "vextral_2023-11-14_22-13-20.log"), "second-00\n");
    EXPECT_EQ(read_file(dir / "vextral.log"), "third-000\n");
}

TEST(RotatingFile, TheFileIsPrivateAndTheFolderIsCreated) {
    vt::TempDir dir;
    RotatingFile file(dir / "a" / "logs", "vextral", 100, 30);
    file.write("x\n");
    // Comparing all permission bits for equality also proves that group and others have none.
    EXPECT_EQ(fs::status(dir / "a" / "logs" / "vextral.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
