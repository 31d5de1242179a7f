#pragma once
// An in-process stand-in for the cloud drive's web API on 127.0.0.1 with an
// ephemeral port. It keeps a file tree per account (found by the BDUSS and
// STOKEN cookies), runs copy/move/rename/delete and share transfers as drive
// tasks, serves share links, friends, groups and account data, records every
// request exactly, and can be scripted per request (an errno, a delay, a page,
// a stalled or cut connection, a Set-Cookie).
//
// Requests are recorded with their headers in the order sent and their values
// as sent. Names that differ only in ASCII case clash in copies, moves and
// transfers, as on the drive. Not emulated: TLS; session expiry (a wrong
// cookie pair or bdstoken answers -6, else script it); rate limits (script
// -62); other name rules (length, characters); shares expiring by themselves;
// conversation cursors (one page); quota outside copy.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::fakes {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;
    std::string query;   // raw, without "?"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent, values as sent
    std::string body;
    int remote_port = 0;
    std::chrono::steady_clock::time_point received_at;
    int connection_turn = 0;  // requests its connection carried before it: 0 on a fresh one

    std::string header(std::string_view name) const;  // first value, "" when absent
    std::size_t header_count(std::string_view name) const;
};

// One scripted answer for requests to `path` (exact, without query; "*" for
// every path). The first rule that matches a request answers it in place of
// the drive.
struct ScriptedAnswer {
    std::string path;
    std::string query_prefix;  // when set, answers only requests whose raw query starts with it
    std::string query_param;   // when set ("page=3"), answers only requests with this parameter in the query
    int times = 1;  // how many requests it answers; -1 for every one
    int skip = 0;   // matching requests it lets pass to the drive before it answers
    int status = 200;
    std::optional<int> errno_value;   // answers {"errno": N}
    std::optional<std::string> body;  // answers this body as it stands
    std::string content_type = "application/json; charset=utf-8";
    std::vector<std::string> set_cookies;  // Set-Cookie values, in order
    std::vector<std::pair<std::string, std::string>> headers;  // further answer headers (a Location, say)
    std::chrono::milliseconds delay{0};
    bool stall = false;       // never answers (until the fake is released or stops)
    bool cut_body = false;    // sends the head and part of the body, then closes
    bool reset = false;       // resets the connection before any byte of an answer
    // Adds Set-Cookie headers to the drive's own answer instead of replacing it.
    bool cookies_only = false;
    // The drive does the work (a drive task it starts runs to its end at
    // once), but its answer is lost: it is cut off as with cut_body.
    bool lose_answer = false;
    // The drive does the work, then the connection closes before any byte of
    // an answer, as when a drive drops a kept-alive connection the moment a
    // request arrives on it. A client that sends the request again on its
    // own, as libcurl does on a reused connection, shows as a second request.
    bool drop_after_acting = false;
    // Runs first, outside the fake's lock (it may change the fake's trees, as
    // a sharer does between two pages); with no errno and no body the drive
    // then answers as usual.
    std::function<void()> before_answer;
};

struct FakeAccount {
    std::string bduss;
    std::string stoken;
    std::int64_t uk = 0;
    std::string username;
    std::string bdstoken;
    std::string photo;
    int is_vip = 0;
    int is_svip = 0;
    std::int64_t quota_total = std::int64_t{2} << 40;
};

struct FakeEntry {
    std::int64_t fs_id = 0;
    std::string path;
    bool isdir = false;
    std::int64_t size = 0;
    std::string md5;
    std::int64_t mtime = 0;
    int category = 6;
};

struct FakeShareSpec {
    std::string surl;            // as in the link, "1" + shorturl
    std::string pwd;             // empty: no extraction code
    std::int64_t owner_uk = 0;
    std::vector<std::string> paths;  // items of the owner's tree
    std::string title;
};

// One of the account's own shares as its share records list it, without items.
struct FakeShareRecord {
    std::int64_t owner_uk = 0;
    std::string typical_path;
    std::string passwd;
    int status = 0;        // 0 live, anything else cancelled
    int expired_type = 1;  // 1 permanent, 0 within its period, -1 expired
    int period = 0;        // days; its end is ctime + period days
    std::int64_t v_cnt = 0;
    std::int64_t d_cnt = 0;
    std::int64_t t_cnt = 0;
    std::int64_t ctime = 0;  // 0: the fake's clock
};

struct FakeMessageSpec {  // a friend or group share message
    std::string msg_id;
    std::int64_t from_uk = 0;  // the sharer (an account of the fake)
    std::int64_t to_uk = 0;    // friend messages: the receiver
    std::string gid;           // group messages
    std::vector<std::string> paths;  // items of the sharer's tree
};

struct FakeGroupSpec {
    std::string gid;
    std::string gnum;
    std::string name;
    std::vector<std::int64_t> members;
};

// The drive's limit on the files one share transfer may save. Over it, the
// answer is errno 12 with "转存文件数超限…" and target_file_nums_limit, or
// errno 130, or names only non_vip_limit, or no limit at all.
struct FakeTransferLimit {
    int files = 0;  // 0: no limit
    bool errno_130 = false;
    enum class Fields { Target, NonVipOnly, Neither } fields = Fields::Target;
};

// A source tree made up on the fly below the folder `root` of account `uk`:
// `depth` levels of `fanout` folders "d{i}", and in each folder of the last
// level `files` files "f{k}.bin". Ids and md5 derive from the path; nothing
// below the root is stored until a transfer saves a copy of it, so a share,
// friend or group message of a hundred thousand files costs the fake nothing.
struct FakeGeneratedTree {
    std::int64_t uk = 0;
    std::string root;
    int depth = 1;
    int fanout = 10;
    int files = 10;
    std::int64_t size = 1;
};

// How the fake writes its answers. By default it writes the tidiest form of
// each value; these switch to the other shapes the real drive is seen to send,
// which the client must read just as well.
struct FakeAnswerShapes {
    bool numbers_as_text = false;        // every integer of a JSON answer as a string of its digits
    bool empty_lists_as_objects = false;  // an empty list as {} (a folder listing's own list stays [])
    bool empty_lists_as_null = false;     // an empty list as null
    bool share_key_in_body_only = false;  // verification sets no BDCLND cookie: the key is the body's randsk
    bool share_identity_on_page_only = false;  // top-level share listings lack share_id and uk; the share page has them
    int share_page_most = 0;  // share listings serve at most this many a page, without has_more (0: as asked)
    // Task queries leave errno out, as the drive does while a task runs and in some answers at its end.
    bool task_status_without_errno = false;
    // Every answer's request_id as a floating-point number.
    bool request_id_as_float = false;
    // A transfer the drive finished at once names its task as "" (no task to follow).
    bool done_transfer_task_id_as_empty_text = false;
    // A transfer over the file-count limit says so by its counts alone: errno 12, an empty show_msg.
    bool file_limit_by_counts_only = false;
    // How a transfer meets an entry of the same name in the save folder: as
    // its ondup asks, or refused with errno 4 listing the duplicates (nothing
    // saved), or with errno 12 and an item of errno -30 for each of them (the
    // others saved).
    enum class NameConflicts { AsAsked, Duplicates, PerItem };
    NameConflicts name_conflicts = NameConflicts::AsAsked;
    // Verification of a share that is gone answers 105 (else -7).
    bool gone_share_as_105 = false;
    // After this many wrong codes for one share, verification asks for a
    // captcha (-62) whatever code comes (0: never).
    int wrong_codes_before_captcha = 0;

    // Every shape at once, as a capture of the drive shows them: {} lists, 100 a page.
    static FakeAnswerShapes as_seen() { return {true, true, false, true, true, 100}; }
    // The drive's refusals and loose fields as seen: task states without
    // errno, float request ids, "" for a finished transfer's task, the
    // file-count limit by its counts, names taken item by item (-30), a gone
    // share as 105 and a captcha asked after one wrong code.
    static FakeAnswerShapes as_refusing() {
        FakeAnswerShapes shapes;
        shapes.task_status_without_errno = true;
        shapes.request_id_as_float = true;
        shapes.done_transfer_task_id_as_empty_text = true;
        shapes.file_limit_by_counts_only = true;
        shapes.name_conflicts = NameConflicts::PerItem;
        shapes.gone_share_as_105 = true;
        shapes.wrong_codes_before_captcha = 1;
        return shapes;
    }
};

class FakeDrive {
public:
    // `threads` answer requests at once; a stalled or delayed answer holds one.
    explicit FakeDrive(int threads = 16);
    ~FakeDrive();
    FakeDrive(const FakeDrive&) = delete;
    FakeDrive& operator=(const FakeDrive&) = delete;

    int port() const;
    std::string origin() const;  // "http://127.0.0.1:<port>"

    // -- state --
    void add_account(FakeAccount account);
    // Adds a file, creating missing parent folders; answers its fs_id.
    std::int64_t add_file(std::int64_t uk, const std::string& path, std::int64_t size = 1, std::string md5 = {});
    // A file whose listings carry an empty md5, as the drive lists some.
    std::int64_t add_file_without_md5(std::int64_t uk, const std::string& path, std::int64_t size = 1);
    std::int64_t add_folder(std::int64_t uk, const std::string& path);
    std::optional<FakeEntry> entry(std::int64_t uk, const std::string& path) const;
    // Removes the entry with everything below it, as its owner would.
    void remove(std::int64_t uk, const std::string& path);
    // The entry's time, which listings give as its creation and change time.
    void set_mtime(std::int64_t uk, const std::string& path, std::int64_t mtime);
    std::vector<FakeEntry> children(std::int64_t uk, const std::string& dir) const;
    // A share link of the owner's items; answers its share id.
    std::int64_t add_share(FakeShareSpec share);
    // An own share of the account, listed by /share/record; answers its share id.
    std::int64_t add_share_record(FakeShareRecord record);
    // `count` generated share records of `owner_uk` (0: the account with the
    // lowest uk): every 20th expired, every 25th cancelled, counters rising.
    void add_share_records(int count, std::int64_t owner_uk = 0);
    // A share's views, downloads and saves; false when there is no such share.
    // Also POST /__fake/share-counters {share_id, v_cnt, d_cnt, t_cnt}.
    bool set_share_counters(std::int64_t share_id, std::int64_t v_cnt, std::int64_t d_cnt, std::int64_t t_cnt);
    void add_friend(std::int64_t uk, std::int64_t friend_uk, std::string remark = {});
    void add_friend_message(FakeMessageSpec message);
    void add_group(std::int64_t uk, FakeGroupSpec group);
    void add_group_message(FakeMessageSpec message);
    // The Unix time the fake reads as now (share creation times, server time);
    // a fixed 1700000000 unless set.
    void set_clock(std::int64_t unix_seconds);
    // How many task queries a drive task answers "running" before it ends.
    // Also POST /__fake/task-running-queries {count}, for tasks started later.
    void set_task_running_queries(int count);
    // A delete task removes its paths when it starts, not when a query ends it,
    // so a look at the tree right after a run sees every deletion it asked for.
    void set_deletions_at_once(bool on);
    // Share, friend and group transfers of at least this many items run as drive tasks.
    void set_transfer_task_threshold(int items);
    void set_transfer_limit(FakeTransferLimit limit);
    // The sharer changes the share's key: keys handed out before stop working.
    void rotate_share_key(std::int64_t share_id);
    void add_generated_tree(FakeGeneratedTree tree);
    // The md5 a generated file at `path` carries.
    static std::string generated_md5(const std::string& path);
    // The endpoint at `path` ("/share/list") answers at most `entries` a page,
    // whatever it is asked for, with has_more 1 while more follow (or, with
    // `says_more` false, never a word of more, as a drive that ends its
    // listings early does); 0 lifts it.
    void set_page_cap(const std::string& path, int entries, bool says_more = true);
    // The shapes of every answer from now on; also POST /__fake/answer-shapes {"seen": true|false}.
    void set_answer_shapes(FakeAnswerShapes shapes);
    // Seeds accounts, trees and shares from JSON (see fake_drive_seed.h).
    void seed(const nlohmann::json& seed);

    // -- scripting and records --
    void script(ScriptedAnswer answer);
    void clear_scripts();
    void set_answer_delay(std::chrono::milliseconds delay);  // before every answer
    // Answers every stalled request (with 503), and stalls none from then on.
    void release_stalled();
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    void clear_requests();
    std::size_t connection_count() const;  // distinct client connections seen

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vextral::fakes
