#pragma once
// The fake drive's model: accounts with their trees, tasks, shares, friends and
// groups. Everything is guarded by one mutex held by the request handlers.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <httplib.h>

#include "fakes/fake_drive.h"
#include "fakes/fake_form.h"
#include "fakes/recording_server.h"

namespace vextral::fakes {

struct FakeTask {
    std::int64_t owner_uk = 0;
    int queries_left = 0;
    std::function<nlohmann::json()> finish;  // applies the work, answers the final status
    std::optional<nlohmann::json> result;
    // The work is applied at its start; queries still answer "running" first.
    bool applied_at_start = false;
};

struct FakeShare {
    FakeShareSpec spec;
    std::int64_t share_id = 0;
    std::string sekey;
    std::vector<std::int64_t> fs_ids;
    std::int64_t ctime = 0;
    int period = 0;
    bool listed_in_records = false;  // made through /share/pset or as a share record
    // What the share records show of it: its counters, state and validity.
    std::string typical_path;  // empty: its first path
    int status = 0;
    std::optional<int> expired_type;  // none: from its period
    std::int64_t v_cnt = 0;
    std::int64_t d_cnt = 0;
    std::int64_t t_cnt = 0;
    int wrong_codes = 0;  // verifications with a wrong code so far
};

struct FakeAccountState {
    FakeAccount account;
    std::map<std::string, FakeEntry> tree;  // by full path; "/" is implicit
    std::vector<std::pair<std::int64_t, std::string>> friends;  // uk, remark
    std::vector<FakeGroupSpec> groups;
};

// One request as the API handlers see it.
struct FakeCall {
    const httplib::Request& request;
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> form;
    std::map<std::string, std::string> cookies;
    FakeAccountState* account = nullptr;  // found by BDUSS and STOKEN
    std::string q(const std::string& key, std::string fallback = {}) const { return first_value(query, key, fallback); }
    std::string f(const std::string& key, std::string fallback = {}) const { return first_value(form, key, fallback); }
};

struct FakeAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json; charset=utf-8";
    std::vector<std::string> set_cookies;
};

struct FakeDrive::State {
    RecordingServer server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stalled_cv;
    bool released = false;
    bool stopping = false;
    std::chrono::milliseconds answer_delay{0};
    std::vector<RecordedRequest> records;
    std::set<int> remote_ports;
    std::deque<ScriptedAnswer> scripts;

    std::map<std::int64_t, FakeAccountState> accounts;
    std::map<std::int64_t, FakeTask> tasks;
    std::vector<FakeShare> shares;
    std::vector<FakeMessageSpec> friend_messages;
    std::vector<FakeMessageSpec> group_messages;
    std::int64_t next_fs_id = 100000;
    std::int64_t next_task_id = 5000;
    std::int64_t next_share_id = 90000;
    std::int64_t clock = 1'700'000'000;
    int task_running_queries = 1;
    bool deletions_at_once = false;
    int transfer_task_threshold = 1 << 30;
    FakeTransferLimit transfer_limit;
    std::vector<FakeGeneratedTree> generated;
    std::map<std::string, int> page_caps;  // by endpoint path
    std::set<std::string> silent_page_caps;  // capped endpoints that never say has_more
    FakeAnswerShapes shapes;
    mutable std::deque<FakeEntry> generated_scratch;  // entries by_fs_id made up, kept a while

    // -- tree helpers (lock held) --
    FakeAccountState* account_by_cookies(const std::map<std::string, std::string>& cookies);
    FakeAccountState* account_by_uk(std::int64_t uk);
    std::int64_t put_entry(FakeAccountState& account, const std::string& path, bool isdir, std::int64_t size,
                           std::string md5);
    void ensure_folders(FakeAccountState& account, const std::string& path);
    // The entry that holds `path` as the drive tells names apart (ASCII case
    // aside, as it does), or none.
    std::optional<std::string> held_as(const FakeAccountState& account, const std::string& path) const;
    std::vector<FakeEntry> children_of(const FakeAccountState& account, const std::string& dir) const;
    const FakeEntry* by_fs_id(const FakeAccountState& account, std::int64_t fs_id) const;
    // Copies `from` (with everything below it) of `source` to `to` in `target`.
    void copy_tree(const FakeAccountState& source, const std::string& from, FakeAccountState& target,
                   const std::string& to);
    void remove_tree(FakeAccountState& account, const std::string& path);
    std::int64_t used_bytes(const FakeAccountState& account) const;
    std::int64_t new_task(std::int64_t owner, std::function<nlohmann::json()> finish);
    // Runs the task's work now; its queries still answer "running" as many times first.
    void apply_at_start(std::int64_t task_id);

    // -- generated trees (fake_drive_generated.cpp, lock held) --
    // The entries below a generated folder, or none when `dir` is not one.
    std::optional<std::vector<FakeEntry>> generated_children(const FakeAccountState& account, const std::string& dir) const;
    std::optional<FakeEntry> generated_entry(const FakeAccountState& account, const std::string& path) const;
    const FakeEntry* generated_by_fs_id(const FakeAccountState& account, std::int64_t fs_id) const;
    // Saves a generated entry (with all below it) as `to`; false when `from` is not one.
    bool copy_generated(const FakeAccountState& source, const std::string& from, FakeAccountState& target,
                        const std::string& to);
    // The page size an endpoint answers with when asked for `asked`.
    std::int64_t capped_page(const std::string& path, std::int64_t asked) const;

    FakeAnswer dispatch(FakeCall& call);
    FakeAnswer dispatch_request(const httplib::Request& request);
    // Dispatches and runs a drive task the answer starts to its end at once.
    FakeAnswer dispatch_now(const httplib::Request& request);
    // The refusal of a transfer of `fs_ids` of `owner` that holds too many files.
    std::optional<FakeAnswer> transfer_limit_refusal(const FakeAccountState& owner,
                                                     const std::vector<std::int64_t>& fs_ids) const;
    // "/sharelink{uk}-{N}/A/B": A is the name of the owner's item N.
    std::optional<std::string> resolve_sharelink_dir(const FakeAccountState& owner, const std::string& dir) const;
};

std::string parent_of(const std::string& path);
std::string name_of(const std::string& path);
std::string join_path(const std::string& dir, const std::string& name);
FakeAnswer json_answer(const nlohmann::json& value, int status = 200);

// The login pages ("/", "/passport/login", "/disk/main"), or none for any other path.
std::optional<FakeAnswer> login_page_answer(FakeDrive::State& s, FakeCall& call);
// The test-only control endpoints under "/__fake/" (fake_drive_records.cpp).
FakeAnswer fake_control(FakeDrive::State& state, FakeCall& call);
// POST /__fake/script: one ScriptedAnswer from JSON (fake_drive_scripts.cpp).
FakeAnswer script_control(FakeDrive::State& state, const nlohmann::json& body);
FakeAnswer errno_answer(int code);
// Rewrites a JSON answer in the shapes asked (fake_answer_shapes.cpp).
void reshape_answer(const FakeAnswerShapes& shapes, FakeAnswer& answer, std::string_view path);

}  // namespace vextral::fakes
