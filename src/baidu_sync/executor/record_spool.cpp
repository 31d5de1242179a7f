/*
 * Keeps a run's file records in two places, older ones as JSON lines in a temporary file and newer
 * ones in memory, and hands them to the store as one ordered stream. add fills pending_, flush
 * moves pending_ to the end of the file, and store reads the file back before it takes what is
 * left in memory. spooled_ says how many lines may be read back, so it must count whole written
 * lines and nothing else.
 */
#include "baidu_sync/executor/record_spool.h"

#include <string>

#include "baidu_sync/executor/run_log.h"
#include "common/json_record_writer.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

// One record per line: JSON never holds a raw line break.
std::string record_line(const SyncFileRecord& record) {
    // Indent -1 keeps the dump on one line, and the replace handler puts U+FFFD for invalid UTF-8,
    // where the default handler would throw.
    return common::to_json_value(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

[[nodiscard]] std::expected<std::optional<SyncFileRecord>, std::string> read_record_line(std::FILE* file, std::string& line) {
    line.clear();
    char buffer[4096];
    // fgets takes at most 4095 characters a call, so a line of 10000 bytes is put together from
    // three reads.
    while (std::fgets(buffer, sizeof buffer, file)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') break;
    }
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
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
}

DbResult<void> RecordSpool::store(BaiduSyncDb& db) {
    if (count() == 0) return {};
    // C requires a reposition between writing and reading one stream. Flushing first brings out a
    // late write error while the records are still held: this return clears nothing.
    if (file_ && (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0)) {
        return std::unexpected(std::string("读取文件记录缓存失败"));
    }
    std::string line;
    std::size_t read = 0;
    std::size_t next_pending = 0;
    auto stored = db.insert_file_records_from([&]() -> std::expected<std::optional<SyncFileRecord>, std::string> {
        // File lines are older than anything in pending_, also after a failed write, so this order
        // is the order of adding.
        if (read < spooled_) {
            ++read;
            auto record = read_record_line(file_.get(), line);
            // The file ending before `spooled_` lines is an error; passing the empty value on
            // would end the stream early as if all records had been given.
            if (record && !*record) return std::unexpected(std::string("文件记录缓存不完整"));
            return record;
        }
        if (next_pending == pending_.size()) return std::nullopt;
        return pending_[next_pending++];
    });
    // Runs whether or not the insert succeeded, so a second store call has nothing left to send. A
    // new temporary file also lifts an earlier write failure; when none can be made, records stay
    // in memory.
    pending_.clear();
    spooled_ = 0;
    if (file_) file_.reset(std::tmpfile());
    file_failed_ = !file_;
    return stored;
}

}  // namespace vextral::baidu_sync::executor
