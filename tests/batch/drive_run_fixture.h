#pragma once
// The bulk-share and advertisement executors on the shared drive-task
// fixture, with readers for what a run left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/drive_task_fixture.h"
#include "batch/share/batch_share_executor.h"
#include "fakes/fake_form.h"

namespace vextral::testing {

using Lines = std::vector<std::string>;

// The value of `key` in a form body or query, decoded.
inline std::string form_field(std::string_view body, std::string_view key) {
    return fakes::first_value(fakes::parse_pairs(body), std::string(key));
}

class DriveRunTest : public DriveTaskTest {
protected:
    DriveRunTest() {
        auto parts = executor_parts();
        share_ = std::make_unique<batch::BatchShareExecutor>(parts);
        clean_ = std::make_unique<batch::CleanAdsExecutor>(parts);
        insert_ = std::make_unique<batch::InsertAdsExecutor>(parts);
    }

    batch::RunResult<void> share(batch::BatchShareRequest request) {
        return share_->execute(window_, "t1", account_, request, token_);
    }
    batch::RunResult<void> clean(std::vector<std::string> targets, std::vector<std::string> keywords, bool recursive) {
        return clean_->execute(window_, "t1", account_, {std::move(targets), std::move(keywords), recursive}, token_);
    }
    batch::RunResult<void> insert(batch::InsertAdsRequest request) {
        return insert_->execute(window_, "t1", account_, request, token_);
    }

    // Runs `run` on a thread of its own until it sleeps on the clock, stops
    // it, and answers its result and how long the end took.
    template <typename Run>
    std::pair<batch::RunResult<void>, std::chrono::steady_clock::duration> stop_while_asleep(Run run) {
        clock_->set_auto_advance(false);
        batch::RunResult<void> result;
        std::thread runner([&] { result = run(); });
        clock_->wait_for_sleepers(1);
        auto stopped_at = std::chrono::steady_clock::now();
        token_.cancel();
        runner.join();
        return {result, std::chrono::steady_clock::now() - stopped_at};
    }

    Lines lines() { return levelled_lines(); }
    bool has_line(const std::string& line) {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    std::vector<platform::Event> events() {
        std::vector<platform::Event> found;
        while (auto event = subscription_->next(std::chrono::milliseconds(0))) found.push_back(*event);
        return found;
    }
    static std::vector<std::string> payloads_named(const std::vector<platform::Event>& events, const std::string& name) {
        std::vector<std::string> found;
        for (const auto& event : events) {
            if (event.name == name) found.push_back(event.payload_json);
        }
        return found;
    }

    // The decoded JSON of the "filelist" field of every file-manager request.
    std::vector<nlohmann::ordered_json> filelists() const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& request : drive_.requests_to("/api/filemanager")) {
            out.push_back(nlohmann::ordered_json::parse(form_field(request.body, "filelist")));
        }
        return out;
    }
    // The folders listed, in order, as decoded "dir" values with their page.
    Lines listings() const {
        Lines out;
        for (const auto& request : drive_.requests_to("/api/list")) {
            out.push_back(form_field(request.query, "dir") + "#" + form_field(request.query, "page"));
        }
        return out;
    }

    std::unique_ptr<batch::BatchShareExecutor> share_;
    std::unique_ptr<batch::CleanAdsExecutor> clean_;
    std::unique_ptr<batch::InsertAdsExecutor> insert_;
};

}  // namespace vextral::testing
