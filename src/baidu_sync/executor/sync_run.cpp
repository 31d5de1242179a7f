/*
 * Holds the run's shared state and the steps that act on the drive and the database. The
 * constructor ties the drive conversation to the run's own clock, token, log and counters. The
 * folder and deletion calls go through that conversation's write, which takes a step to run before
 * a resend; a deletion then waits for its drive task. File records are completed by
 * build_file_record, while RecordSpool gathers records by add, moves them to a temporary file by
 * flush and hands them to the database by store.
 */
#include "baidu_sync/executor/sync_run.h"

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "common/json_record_writer.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "drive_run/same_name.h"
#include "drive_run/task_wait.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {

// The base takes `log` and `token` by move, so the drive conversation must read them back through
// clock(), reporter and this->token; the plain parameter is already moved from. It also gets the
// address of `api`, a member of this run.
SyncRun::SyncRun(const BaiduSyncTask& task, std::string execution_id, run_frame::TaskReporter log,
                 runtime::CancellationToken token, const SyncRunParts& parts)
    : run_frame::Run{std::move(log), std::move(token)},
      task(task),
      execution_id(std::move(execution_id)),
      polling_interval(parts.polling_interval),
      db(parts.db),
      drive({
          .limiter = parts.limiter,
          .client = parts.client,
          .clock = clock(),
          .token = this->token,
          .account_id = {},
          .account = {},
          .log = reporter.drive_log(),
          .polling_interval = parts.polling_interval,
          .counters = &api,
      }) {}

// A difference of zero or less gives 0; cast as it is, -1 would become the largest 64-bit number.
std::uint64_t elapsed_ms(const runtime::Clock& clock, runtime::Clock::TimePoint since) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - since).count();
    return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

std::unexpected<RunFailure> run_failure(const CallFailure& failure) {
    return std::unexpected(RunFailure::of(failure));
}

// Only sets the flag: a later failure without a running drive task does not clear it.
void note_stopped_waiting(SyncRun& run, const CallFailure& failure) {
    if (failure.drive_task_running) run.stop_left_drive_task = true;
}

// Overwrites the fields that follow from the run, whatever the caller put there. target_path must
// be set beforehand, as netdisk_path is copied from it; is_directory keeps the caller's value and
// becomes false only when absent.
SyncFileRecord build_file_record(const SyncRun& run, SyncFileRecord record) {
    record.execution_id = run.execution_id;
    record.task_id = run.task.id;
    record.sync_type = run.task.sync_type;
    record.netdisk_path = record.target_path;
    record.synced_at = run.clock().unix_seconds();
    record.is_directory = record.is_directory.value_or(false);
    record.operation_time = run.clock().unix_seconds();
    return record;
}

namespace {
constexpr std::int32_t kCheckPageSize = 1000;
}  // namespace

CallResult<file_api::BdsTokenResponse> read_bdstoken(DriveConversation& drive) {
    auto answer = drive.call(sites::kBdstoken, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.get_bdstoken_answer(a);
    });
    // An answer without a result becomes a failure, so a caller that gets an answer can count on
    // its result.
    if (answer && !answer->result) {
        return std::unexpected(CallFailure::because(fmt::format("{}: 获取 bdstoken 失败", sites::kBdstoken.label)));
    }
    return answer;
}

CallResult<file_api::CreateFolderResponse> create_folder(DriveConversation& drive, const CallSite& site,
                                                         const std::string& path) {
    auto made = drive.write(
        site,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.create_folder(a, path);
        },
        [] { return true; });
    if (!made) return std::unexpected(std::move(made.error()));
    // An empty answer stands for a before-resend step that returned false, as in delete_paths. The
    // step here always returns true, so the answer is read without that check.
    return std::move(**made);
}

CallResult<void> drive_task_done(DriveConversation& drive, std::int64_t taskid) {
    auto status = drive_run::wait_for_drive_task(drive, taskid);
    if (!status) return std::unexpected(std::move(status.error()));
    if (status->status != "success") {
        return std::unexpected(CallFailure::because(fmt::format("任务失败: task_errno={}", status->task_errno)));
    }
    return {};
}

// The outcome separates paths whose state stayed unclear after a lost answer (unsettled) from a
// drive task that failed (task_failure). An error is returned only when the request itself fails
// or the task's failure ends the run.
CallResult<DeletionOutcome> delete_paths(DriveConversation& drive, const CallSite& site, std::vector<std::string> paths) {
    DeletionOutcome outcome;
    // Looks up what became of the paths by listing their parent folders. If of three paths one is
    // gone, one unclear and one still there, only the last is sent again; with none left to send
    // it returns false.
    auto before_resend = [&] {
        auto split = drive_run::split_after_lost_answer(
            paths,
            [&](const std::string& dir) { return drive_run::folder_names(drive, sites::kWriteCheck, dir, kCheckPageSize); },
            [](drive_run::ListedFolders& folders, const std::string& path) {
                return drive_run::state_by_source(folders.names(drive_run::folder_of(path)),
                                                  std::string(drive_run::last_name(path)));
            });
        for (auto& path : split.unsure) outcome.unsettled.push_back(std::move(path));
        // The sending lambda holds `paths` by reference, so this assignment is what shortens the
        // second request.
        paths = std::move(split.resend);
        return !paths.empty();
    };
    auto answer = drive.write(
        site,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) { return client.delete_files(a, paths); },
        before_resend);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // No answer: the check found every path gone, or left the rest unsettled.
    if (!*answer || (*answer)->taskid == 0) return outcome;
    if (auto done = drive_task_done(drive, (*answer)->taskid); !done) {
        // Other failures travel inside the outcome, so the unsettled paths gathered before still
        // reach the caller.
        if (done.error().ends_run()) return std::unexpected(std::move(done.error()));
        outcome.task_failure = std::move(done.error());
    }
    return outcome;
}

run_frame::TaskReporter sync_run_log(platform::Window window, std::shared_ptr<run_frame::TaskHistoryDb> history,
                                     std::shared_ptr<runtime::Clock> clock, std::string task_id) {
    return {
        .window = std::move(window),
        .task_id = std::move(task_id),
        .history = std::move(history),
        .clock = std::move(clock),
        .log_target = kLogTarget,
        .program_log_name = "同步",
        .stream = run_frame::LogStream::Sync,
    };
}

namespace {

// One record per line: JSON never holds a raw line break.
std::string record_line(const SyncFileRecord& record) {
    // Bytes that are not valid UTF-8 are replaced, as dump would otherwise throw on them; the
    // indent of -1 keeps the JSON on one line.
    return common::to_json_value(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

[[nodiscard]] std::expected<std::optional<SyncFileRecord>, std::string> read_record_line(std::FILE* file, std::string& line) {
    line.clear();
    // fgets gives at most 4,095 characters a call, so longer records are joined: a line of 9,000
    // bytes takes three reads.
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') break;
    }
    // Nothing read means either the end of the file or a read error; ferror tells them apart, and
    // only the end gives an empty optional.
    if (line.empty()) {
        if (std::ferror(file)) return std::unexpected(std::string("读取文件记录缓存失败"));
        return std::nullopt;
    }
    auto record = common::parse_json_as<SyncFileRecord>(line);
    if (!record) return std::unexpected(record.error());
    return std::move(*record);
}

}  // namespace

RecordSpool::RecordSpool() : file_(std::tmpfile()) {
    if (!file_) logging::warn(kLogTarget, "无法创建文件记录缓存，记录保留在内存中");
}

void RecordSpool::add(SyncFileRecord record) { pending_.push_back(std::move(record)); }

void RecordSpool::flush() {
    // After a failed write nothing more is appended, since a new line would run on from the torn
    // one.
    if (!file_ || file_failed_) return;
    std::size_t written = 0;
    for (const auto& record : pending_) {
        auto line = record_line(record);
        if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size()) {
            // A full disk keeps the rest in memory rather than losing it; the
            // torn line at the end is never read (only `spooled_` lines are).
            logging::warn(kLogTarget, "写入文件记录缓存失败，记录保留在内存中");
            file_failed_ = true;
            break;
        }
        ++written;
    }
    spooled_ += written;
    // Only what was written leaves memory: if the third of five records fails, two are erased and
    // three stay in order.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
}

DbResult<void> RecordSpool::store(BaiduSyncDb& db) {
    if (count() == 0) return {};
    // A stream must be flushed or repositioned between writing and reading; the seek also goes
    // back to the first record. A failure here returns before anything is cleared.
    if (file_ && (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0)) {
        return std::unexpected(std::string("读取文件记录缓存失败"));
    }
    std::string line;
    std::size_t read = 0;
    std::size_t next_pending = 0;
    auto stored = db.insert_file_records_from([&]() -> std::expected<std::optional<SyncFileRecord>, std::string> {
        if (read < spooled_) {
            ++read;
            auto record = read_record_line(file_.get(), line);
            // The file ending before `spooled_` records were read is an error; passed on as an
            // empty optional it would look like the normal end, and records would be missing
            // unnoticed.
            if (record && !*record) return std::unexpected(std::string("文件记录缓存不完整"));
            return record;
        }
        if (next_pending == pending_.size()) return std::nullopt;
        return pending_[next_pending++];
    });
    // The spool starts afresh whether or not the insert succeeded, so a caller cannot repeat a
    // failed store with the same records.
    pending_.clear();
    spooled_ = 0;
    if (file_) file_.reset(std::tmpfile());
    file_failed_ = !file_;
    return stored;
}

namespace {
std::uint64_t hash_of(std::string_view md5) { return std::hash<std::string>{}(drive_run::md5_key(md5)); }
}  // namespace

void SourceContent::add(std::string_view md5) {
    if (!md5.empty()) hashes_.push_back(hash_of(md5));
}

void SourceContent::seal() {
    std::sort(hashes_.begin(), hashes_.end());
    // unique removes only equal neighbours, so the sort has to come first.
    hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
    hashes_.shrink_to_fit();
}

bool SourceContent::holds(std::string_view md5) const {
    return !md5.empty() && std::binary_search(hashes_.begin(), hashes_.end(), hash_of(md5));
}

}  // namespace vextral::baidu_sync::executor
