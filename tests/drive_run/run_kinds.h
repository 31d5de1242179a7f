#pragma once
// Every batch run kind on the fake drive over loopback, laid out so that each
// meets the same drive: three source files and their folders, advertisement
// files, three target folders, a share of three files by a second account.
// The tables of drive behaviour and of run ends run against each kind.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/drive_task_fixture.h"
#include "batch/executor/batch_executor.h"
#include "batch/share/batch_share_executor.h"
#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"

namespace vextral::testing {

using batch::RunResult;

inline constexpr std::int64_t kSharer = 456;
inline constexpr int kItems = 3;

class RunKinds;

// One run kind: how its drive is laid out, how it runs, which endpoint it
// lists and which it writes with.
struct RunKind {
    std::string name;
    // Runs the kind as task `id`, stopped by `token`.
    std::function<RunResult<void>(RunKinds&, const std::string& id, const runtime::CancellationToken& token)> run;
    std::string listing;  // the endpoint whose pages the run reads first
    std::string write;    // the endpoint of its drive changes
    std::size_t writes;   // write requests of a clean run
    bool drive_tasks;     // its writes start drive tasks that are polled
    bool single_account;  // an expiry ends the run with the expiry's own text
    // The counts once the first write's connection dropped after the drive
    // did it: what the run's check after a lost answer books, and what no
    // check could tell counted unconfirmed.
    struct Counts {
        int success;
        int errors;
        int unconfirmed;
    } after_lost_write;
};

class RunKinds : public DriveTaskTest {
public:
    RunKinds() {
        drive_.add_account({"bduss-s", "stoken-s", kSharer, "sharer", "tok-s"});
        for (int i = 1; i <= kItems; ++i) drive_.add_file(kUk, fmt::format("/src/f{}.txt", i));
        drive_.add_folder(kUk, "/dst");
        drive_.add_file(kUk, "/ads/ad.txt");
        drive_.add_file(kUk, "/ads/x1.txt");
        drive_.add_file(kUk, "/ads/x2.txt");
        for (int i = 1; i <= kItems; ++i) drive_.add_folder(kUk, fmt::format("/t{}", i));
        for (int i = 1; i <= kItems; ++i) drive_.add_file(kSharer, fmt::format("/pub/p{}.txt", i));
        drive_.add_share({"1abc", "", kSharer, {"/pub/p1.txt", "/pub/p2.txt", "/pub/p3.txt"}, "资料"});
        auto parts = executor_parts();
        batch_ = batch_executor(parts);
        share_ = std::make_unique<batch::BatchShareExecutor>(parts);
        clean_ = std::make_unique<batch::CleanAdsExecutor>(parts);
        insert_ = std::make_unique<batch::InsertAdsExecutor>(parts);
        transfer_ = std::make_shared<batch::BaiduTransferExecutor>(parts);
        smart_ = std::make_unique<batch::SmartLinkExecutor>(transfer_);
    }

    const platform::Window& window() const { return window_; }
    const runtime::CancellationToken& token() const { return token_; }
    const vextral::file_api::Account& account() const { return account_; }

    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (int i = 1; i <= kItems; ++i) out.push_back(fmt::format("/src/f{}.txt", i));
        return out;
    }
    batch::BaiduTransferTargetAccount alice() const { return {{"bduss-a", "stoken-a", "tok-a", kUk}, "alice", "/"}; }
    batch::BaiduShareLink link() const { return {"1abc", "", "https://pan.baidu.com/s/1abc"}; }

    // The counters of the run's last progress report.
    nlohmann::json last_progress() {
        nlohmann::json last;
        for (const auto& event : events_) {
            if (event.name == "batch-progress-t1" || event.name == "task-progress-t1") last = nlohmann::json::parse(event.payload_json);
        }
        return last;
    }
    std::size_t events_named(const std::string& name) {
        drain();
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.name == name; }));
    }
    // Entries of the account named as second copies ("a(1).txt").
    int copies_made() const {
        int found = 0;
        std::vector<std::string> dirs{"/"};
        while (!dirs.empty()) {
            auto dir = dirs.back();
            dirs.pop_back();
            for (const auto& entry : drive_.children(kUk, dir)) {
                if (entry.path.find("(1)") != std::string::npos) ++found;
                if (entry.isdir) dirs.push_back(entry.path);
            }
        }
        return found;
    }
    void drain() {
        while (auto event = subscription_->next(std::chrono::milliseconds(0))) events_.push_back(*event);
    }

    std::unique_ptr<batch::BatchExecutor> batch_;
    std::unique_ptr<batch::BatchShareExecutor> share_;
    std::unique_ptr<batch::CleanAdsExecutor> clean_;
    std::unique_ptr<batch::InsertAdsExecutor> insert_;
    std::shared_ptr<batch::BaiduTransferExecutor> transfer_;
    std::unique_ptr<batch::SmartLinkExecutor> smart_;
    std::vector<platform::Event> events_;
};

inline RunResult<void> smart_link(RunKinds& t, const std::string& id, const runtime::CancellationToken& token) {
    auto result = t.smart_->execute(t.window(), id, {"https://pan.baidu.com/s/1abc", {t.link()}, {t.alice()}, "ab12", 0},
                                    token);
    if (!result) return std::unexpected(result.error());
    if (result->failure) return std::unexpected(*result->failure);
    return {};
}

inline const RunKind kKinds[] = {
    {"copy",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) {
         return t.batch_->execute_batch_copy(t.window(), id, t.account(), {t.sources(), {"/dst"}, {}, "skip"}, token);
     },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"move",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) {
         return t.batch_->execute_batch_move(t.window(), id, t.account(), {t.sources(), "/dst", {}, "skip"}, token);
     },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"rename",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) {
         return t.batch_->execute_batch_rename(t.window(), id, t.account(),
                                               {t.sources(), {{"prefix", "n_", std::nullopt}}, {}}, token);
     },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"bulk_share",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) { return t.share_->execute(t.window(), id, t.account(), {{"/src"}, false, false, 0, "ab12"}, token); },
     "/api/list", "/share/pset", kItems, false, true, {3, 0, 0}},
    {"clean_ads",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) { return t.clean_->execute(t.window(), id, t.account(), {{"/src"}, {"f"}, false}, token); },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"insert_ads",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) {
         return t.insert_->execute(t.window(), id, t.account(), {{"/ads/ad.txt"}, {"/t1", "/t2", "/t3"}, false, {}, "skip"},
                                   token);
     },
     "/api/list", "/api/filemanager", kItems, true, true, {3, 0, 0}},
    {"transfer",
     [](RunKinds& t, const std::string& id, const runtime::CancellationToken& token) { return t.transfer_->execute(t.window(), id, {t.link()}, {t.alice()}, token); },
     // The save folder is read before anything is sent with overwrite: the
     // names there after the lost answer that it did not hold are the saved ones.
     "/share/list", "/share/transfer", 1, true, true, {1, 0, 0}},
    {"smart_link", smart_link, "/share/list", "/share/transfer", 1, true, true, {1, 0, 0}},
};


// A full page of entries no run looks for, and "more" after it: the same page
// for ever.
inline std::string endless_page(const std::string& endpoint) {
    if (endpoint == "/share/list") {
        return R"({"errno":0,"share_id":1,"uk":456,"title":"x","has_more":1,"list":[)"
               R"({"fs_id":"9001","server_filename":"zz1","isdir":"0","path":"/zz1","size":"1","md5":"m"},)"
               R"({"fs_id":"9002","server_filename":"zz2","isdir":"0","path":"/zz2","size":"1","md5":"m"}]})";
    }
    return R"({"errno":0,"has_more":1,"list":[)"
           R"({"fs_id":9001,"server_filename":"zz1","isdir":0,"size":1,"path":"/zz/zz1","server_mtime":1,"md5":"m","category":6},)"
           R"({"fs_id":9002,"server_filename":"zz2","isdir":0,"size":1,"path":"/zz/zz2","server_mtime":1,"md5":"m","category":6}]})";
}

inline std::string kind_name(const ::testing::TestParamInfo<RunKind>& info) { return info.param.name; }

}  // namespace vextral::testing
