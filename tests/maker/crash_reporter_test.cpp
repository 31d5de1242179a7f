/*
 * Runs the crash report commands against a fake service and checks what becomes of two things: the
 * log file on disk and the retained event that announces it. A test plants both, calls a command
 * through the registry, then looks at the file, the event and the requests the fake received.
 * Services and registry can be rebuilt within a test to point at another address, and planting has
 * to follow that, because the event lives in the current services object.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/command_table.h"
#include "commands/auth/auth_command_fixture.h"
#include "maker/crash_reporter.h"
#include "support/isolated_home.h"

using namespace vextral;
using vextral::testing::AuthCommandTest;
using vextral::testing::ScriptedAnswer;
namespace fs = std::filesystem;

namespace {
// The text ends in a blank line and holds multi-byte characters, so comparing it whole also
// catches lost newlines or altered encoding.
const std::string kReport = "=== CRASH REPORT ===\nTimestamp: 2026-12-01 08:00:00\nMessage: 崩溃\n=== END ===\n\n";

// Replaces any earlier content. The temporary stream closes at the end of its statement, so the
// text is on disk before the caller goes on.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Tells a missing file (nullopt) from an empty one (empty string).
std::optional<std::string> file_text(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

class CrashUploadTest : public AuthCommandTest {
protected:
    CrashUploadTest() { use_services(state_); }

    // Makes a new services object and a registry built on it, so the two always belong together.
    // Events retained in the previous object are not carried over.
    void use_services(std::shared_ptr<services::AuthAppState> state) {
        services_ = std::make_shared<services::AppServices>();
        services_->auth = std::move(state);
        registry_ = std::make_unique<app::Registry>(services_, app::command_table(), serial_, pool_);
    }

    // Plants the log and the event the setup step would have raised for it.
    void plant(const std::string& text) {
        write_file(home_.crash_log(), text);
        services_->events->emit_retained("crash-detected", text);
    }

    // Subscribes afresh and waits zero milliseconds, so an event raised earlier shows up only if
    // it was retained. It looks at the first event alone, which is enough while the tests raise no
    // other.
    bool event_still_retained() {
        auto subscription = services_->events->subscribe();
        auto event = subscription->next(std::chrono::milliseconds(0));
        return event && event->name == "crash-detected";
    }

    vextral::testing::IsolatedHome home_;
    std::shared_ptr<services::AppServices> services_;
};

TEST_F(CrashUploadTest, OnlyAnAcceptedUploadRemovesTheLogAndTheEvent) {
    struct Case {
        std::string name;
        std::optional<ScriptedAnswer> answer;  // none: the fake's own answer
        // Refused and Stalled stand for failures below HTTP, where no status or envelope comes
        // back; both expect the same network message.
        enum { Answer, Refused, Stalled } how = Answer;
        std::string error;  // empty: success
    } cases[] = {
        {"200 code 0", std::nullopt},
        {"200 without envelope", ScriptedAnswer{200, "", "text/plain"}},
        {"200 code 1", ScriptedAnswer{200, R"({"code":1,"message":"日志过大"})"}, Case::Answer, "日志过大"},
        {"500", ScriptedAnswer{500, R"({"code":500,"message":"x"})"}, Case::Answer, "服务器异常，请稍后重试"},
        {"connection refused", std::nullopt, Case::Refused, "网络连接失败，请检查网络或稍后重试"},
        {"stall past the time-out", std::nullopt, Case::Stalled, "网络连接失败，请检查网络或稍后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without an answer of their own rely on this, or they would get the one scripted for
        // the row before.
        fake_.clear_scripts();
        if (c.answer) fake_.script("/api/v1/crash-reports", *c.answer);
        if (c.how == Case::Stalled) fake_.stall("/api/v1/crash-reports");
        // The refused row needs an address that takes no connection, while the stalled row must
        // reach the fake and then wait.
        use_services(c.how == Case::Refused ? impatient_state("http://127.0.0.1:9")
                     : c.how == Case::Stalled ? impatient_state(fake_.url())
                                              : state_);
        plant(kReport);
        auto answer = call("submit_crash_report", {{"crashLog", kReport}});
        // Runs for every row, before the checks, so that no stalled request is left hanging into
        // the next one.
        fake_.release_stalls();
        if (c.error.empty()) {
            EXPECT_TRUE(answer.ok) << answer.value;
            EXPECT_FALSE(fs::exists(home_.crash_log()));
            EXPECT_FALSE(event_still_retained());
        } else {
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.error(), c.error);
            // After a failure the log must be unchanged byte for byte and the event still on
            // offer, so the report can be sent again.
            EXPECT_EQ(file_text(home_.crash_log()), kReport);
            EXPECT_TRUE(event_still_retained());
        }
    }
    // What reached the service: the text, the version, "linux"; unsigned, no bearer.
    auto request = fake_.requests_to("/api/v1/crash-reports").at(0);
    // Keys in this order, as sent.
    EXPECT_EQ(request.body,
              nlohmann::ordered_json({{"crash_log", kReport}, {"version", VEXTRAL_VERSION}, {"platform", "linux"}}).dump());
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_FALSE(request.has_header("authorization"));
    EXPECT_FALSE(request.has_header("x-sign"));
}

// Upload removes just the sent text from the front of the log: with kReport + later on disk and
// kReport sent, later remains.
TEST_F(CrashUploadTest, ReportsAppendedMeanwhileStayAndAMissingFileIsNoFailure) {
    const std::string later = "=== CRASH REPORT ===\nMessage: 又一次\n=== END ===\n\n";
    plant(kReport + later);
    // The dialog sends what it was shown; a report arrived after that.
    auto answer = call("submit_crash_report", {{"crashLog", kReport}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(file_text(home_.crash_log()), later);
    // The rewritten file must be readable and writable by its owner and nobody else (0600).
    EXPECT_EQ(fs::status(home_.crash_log()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // With the log gone, the upload still succeeds and no empty file is created in its place. Both
    // calls reached the service, hence two reports below.
    fs::remove(home_.crash_log());
    answer = call("submit_crash_report", {{"crashLog", kReport}});
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_FALSE(fs::exists(home_.crash_log()));
    EXPECT_EQ(fake_.crash_reports().size(), 2u);
}

// The sent text is cut off only where it is a prefix of the log. Otherwise the command still
// reports success but leaves the file untouched.
TEST_F(CrashUploadTest, ALogThatNoLongerBeginsWithTheSentTextIsLeftAlone) {
    plant("another report\n");
    ASSERT_TRUE(call("submit_crash_report", {{"crashLog", kReport}}).ok);
    EXPECT_EQ(file_text(home_.crash_log()), "another report\n");
}

// Dismissing clears the retained event without deleting the log or contacting the service.
TEST_F(CrashUploadTest, DismissKeepsTheFileButStopsOfferingIt) {
    plant(kReport);
    ASSERT_TRUE(call("dismiss_crash_report").ok);
    EXPECT_FALSE(event_still_retained());
    EXPECT_EQ(file_text(home_.crash_log()), kReport);
    EXPECT_TRUE(fake_.crash_reports().empty());
}
