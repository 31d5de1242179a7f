/*
 * Gives tests short calls that run a batch copy, move or rename as task t1 and readers that look
 * at the result from outside: the task's stored log, the published events, the requests the fake
 * drive received and the limiter's bucket. The readers work on what has piled up so far, so a test
 * with several runs must clear the drive's requests between them.
 */
#pragma once
// The batch executor on the shared drive-task fixture, with readers for what a
// run left behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/drive_task_fixture.h"
#include "batch/executor/batch_executor.h"

namespace vextral::testing {

using batch::BatchExecutor;
using batch::BatchOptions;
using batch::ConflictManager;
using batch::CopyRequest;
using batch::MoveRequest;
using batch::RenameRequest;
using batch::RunResult;

// Percent-decodes the form body "filelist=..." into its JSON text.
inline nlohmann::ordered_json filelist_of(const fakes::RecordedRequest& request) {
    // Bytes are decoded one at a time, so a character of several bytes comes together again in the
    // output: %2F becomes byte 47, a slash. An escape cut short at the end is copied as it stands.
    std::string text = request.body.substr(request.body.find('=') + 1), out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    // The ordered type keeps the keys as sent, which lets tests compare dump() with an exact
    // string.
    return nlohmann::ordered_json::parse(out);
}

class BatchExecutorTest : public DriveTaskTest {
protected:
    BatchExecutorTest() {
        executor_ = std::make_unique<BatchExecutor>(BatchExecutor::Parts{
            std::make_shared<file_api::FileApiClient>(drive_.origin()), live_config_, limiter_, history_, clock_, {}});
    }

    RunResult<void> copy(std::vector<std::string> sources, std::vector<std::string> targets, std::string action,
                         BatchOptions options = {}) {
        return executor_->execute_batch_copy(window_, "t1", account_, {sources, targets, options, action}, token_);
    }

    std::vector<std::string> lines() {
        std::vector<std::string> messages;
        auto stored = history_->get_logs("batch", "t1", -1).value();
        for (const auto& line : stored) messages.push_back(line.message);
        return messages;
    }

    // The last `n` of levelled_lines().
    std::vector<std::string> tail(std::size_t n) {
        auto all = levelled_lines();
        // The minimum keeps the start inside the vector: asking for 5 of 3 lines returns all 3.
        return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
    }

    RunResult<void> move(std::vector<std::string> sources, std::string target, std::string action,
                         BatchOptions options = {}) {
        return executor_->execute_batch_move(window_, "t1", account_, {sources, target, options, action}, token_);
    }

    RunResult<void> rename(std::vector<std::string> sources, std::vector<batch::RenameRule> rules,
                           BatchOptions options = {}) {
        return executor_->execute_batch_rename(window_, "t1", account_, {sources, rules, options}, token_);
    }

    // Listings of `dir` (percent-encoded as sent).
    std::size_t listings_of(const std::string& encoded_dir) const {
        std::size_t count = 0;
        // The closing & keeps subfolders out: %2Fbig does not count a listing of %2Fbig%2Fsub.
        for (const auto& request : drive_.requests_to("/api/list")) count += request.query.starts_with("dir=" + encoded_dir + "&");
        return count;
    }

    std::vector<platform::Event> events_named(const std::string& name) {
        std::vector<platform::Event> found;
        // Reading drains the subscription, and events of other names are dropped, so a later call
        // sees only newer events.
        while (auto event = subscription_->next(std::chrono::milliseconds(0))) {
            if (event->name == name) found.push_back(*event);
        }
        return found;
    }

    pacing::RateLimitKey key() const { return {pacing::pacing_account_id_from_cookie("bduss-a", {}), "filemanager"}; }
    std::size_t submissions() const { return drive_.requests_to("/api/filemanager").size(); }

    // Takes its limiter when built, so a test that replaces limiter_ must build a new executor
    // too.
    std::unique_ptr<BatchExecutor> executor_;
};

}  // namespace vextral::testing
