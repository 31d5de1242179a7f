/*
 * Runs one user through registration, refresh, profile change, logout and login while standard
 * error goes to a file, then searches the file for the secrets used on the way. The capture swaps
 * the descriptor itself, so it catches whatever the process writes there, and it puts the old one
 * back in finish() or on destruction. The secrets are collected during the run, because later
 * calls replace or clear them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/auth/auth_command_fixture.h"

using vextral::testing::AuthCommandTest;

namespace {
// Sends standard error (where the log goes in tests) to a file while alive.
class StderrCapture {
public:
    explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
        // Text buffered earlier must go to the old target, not into the file.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* sink = std::fopen(file_.c_str(), "w");
        ::dup2(::fileno(sink), STDERR_FILENO);
        // The duplicated descriptor keeps the file open, so this handle is no longer needed.
        std::fclose(sink);
    }
    ~StderrCapture() { restore(); }
    std::string finish() {
        restore();
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void restore() {
        // finish() and the destructor both come here; the -1 set below makes the second call do
        // nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    int saved_ = -1;
};
}  // namespace

TEST_F(AuthCommandTest, LogLinesHoldNoSecrets) {
    const std::string email = "leak-check@example.com";
    const std::string password = "pw-do-not-log";
    StderrCapture capture(folder_.dir / "stderr.txt");

    ASSERT_TRUE(register_user("leaky", email, password).ok);
    auto code = fake_.sent_codes().empty() ? std::string("none") : fake_.sent_codes().back().code;
    // Read before the refresh, which replaces the pair.
    auto access = state_->access_token().value_or("none");
    auto refresh = state_->refresh_token().value_or("none");
    ASSERT_TRUE(call("auth_refresh_session").ok);
    ASSERT_TRUE(call("auth_send_code", {{"email", email}, {"purpose", "change_password"}}).ok);
    (void)call("auth_update_profile", {{"currentPassword", password}, {"newPassword", "new-" + password}});
    ASSERT_TRUE(call("auth_logout").ok);
    (void)call("auth_login", {{"username", "leaky"}, {"password", password}});
    auto log = capture.finish();

    // These lines prove that logging was on and captured; with an empty log the search for secrets
    // would pass without showing anything.
    EXPECT_NE(log.find("Webui命令: auth_register 被调用"), std::string::npos) << log;
    EXPECT_NE(log.find("Webui命令: auth_send_code 被调用, purpose=change_password"), std::string::npos);
    EXPECT_NE(log.find("update_profile: 收到响应 status="), std::string::npos);
    // The new password contains the old one, so searching for the old one finds a leak of either.
    for (const auto& secret : {email, password, code, access, refresh, vextral::testing::kTestSigningKey}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "leaked: " << secret;
    }
}
