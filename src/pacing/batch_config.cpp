/*
 * Builds, loads, repairs and saves the batch sizes and the rate limits of each API word. Both
 * loaders read the TOML document through read_document and finish with apply_limits, so numbers
 * that cannot pace are replaced before a caller sees them. They differ in what they trust for the
 * table: load takes the document's entries as they stand, while load_from starts from the built-in
 * table and copies only numbers into it. Saving goes through a temporary file and a rename, so a
 * reader finds either the old document or the new one.
 */
#include "pacing/batch_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "pacing/batch_config_toml.h"
#include "platform/logging.h"

namespace vextral::pacing {
namespace {

constexpr std::string_view kTarget = "vextral::pacing::batch_config";
constexpr std::string_view kFileGroup = "文件管理";
constexpr std::string_view kShareGroup = "分享操作";

// One row of the built-in table; `word` is the key under which defaults() files the entry, and the
// rest fills a RateLimitEntry.
struct BuiltinRow {
    const char* word;
    const char* name;
    std::string_view group;
    double rate;
    double capacity;
    std::uint64_t concurrency;
};

// Words must stay unique: defaults() inserts with emplace, which keeps the first row and drops a
// later one with the same word. load_from accepts stored numbers only for words listed here.
constexpr BuiltinRow kBuiltinRows[] = {
    {"filemanager", "文件管理 (复制/移动/重命名/删除)", kFileGroup, 0.5, 5, 1},
    {"file_list", "查询文件列表", kFileGroup, 0.5, 5, 1},
    {"create_folder", "创建文件夹", kFileGroup, 0.5, 3, 1},
    {"get_bdstoken", "获取token", kFileGroup, 1, 3, 1},
    {"share_verify", "分享链接验证", kShareGroup, 1, 3, 1},
    {"share_list", "查询分享文件", kShareGroup, 0.5, 3, 1},
    {"share_transfer", "转存好友文件", kShareGroup, 0.2, 2, 1},
    {"share_pset", "创建分享链接", kShareGroup, 0.3, 2, 1},
    {"share_record", "查询分享记录", kShareGroup, 0.5, 3, 1},
    {"share_cancel", "取消分享", kShareGroup, 0.3, 2, 1},
    {"task_query", "异步任务状态查询", "异步任务状态查询", 1, 3, 1},
    {"mbox_msg_shareinfo", "查询好友文件列表", "好友文件", 0.3, 2, 1},
    {"mbox_msg_transfer", "转存好友文件", "好友文件", 0.3, 2, 1},
    {"mbox_group_shareinfo", "查询群组文件列表", "群组文件", 5, 5, 5},
    {"mbox_group_transfer", "转存群组文件", "群组文件", 1, 3, 1},
    {"mbox_group_list", "查询群组列表", "群组文件", 1, 5, 3},
    {"mbox_group_listshare", "查询群组文件库列表", "群组文件", 1, 5, 3},
};

// Copies the three numbers and leaves the labels of `into` alone, so a stored or fallback entry
// never renames the one it updates.
void take_numbers(RateLimitEntry& into, const RateLimitEntry& from) {
    into.rate = from.rate;
    into.capacity = from.capacity;
    into.concurrency = from.concurrency;
}

// The finite test is there for infinity, which would pass a plain "> 0"; NaN fails either way.
bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

// Reads the whole file; a folder or an unreadable file is an error.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::strerror(errno));
    std::string text;
    char buffer[8192];
    for (;;) {
        auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Opening a folder for reading succeeds on Linux, so a folder is found out here, by the
        // first read failing.
        if (n < 0) {
            // Copied before the close, which may overwrite errno.
            std::string message = std::strerror(errno);
            ::close(fd);
            return std::unexpected(message);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Reads the document at `file`; nullopt inside when nothing is there.
[[nodiscard]] std::expected<std::optional<BatchConfig>, std::string> read_document(const std::filesystem::path& file) {
    std::error_code error;
    (void)std::filesystem::status(file, error);
    if (error) return std::optional<BatchConfig>{};
    auto text = read_file(file);
    if (!text) return std::unexpected(text.error());
    auto config = parse_batch_config_toml(*text);
    if (!config) return std::unexpected(config.error());
    return std::optional<BatchConfig>{std::move(*config)};
}

// Reads errno, so it must be called right after the failing call, before any other call can change
// it.
std::string write_error_text() { return fmt::format("写入配置文件失败: {}", std::strerror(errno)); }

// Writes `text` next to `file` and renames it over `file`.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& file, const std::string& text) {
    auto temporary = file;
    // The temporary file sits in the same folder because rename cannot cross file systems. The
    // process id keeps two processes from writing to the same one.
    temporary += fmt::format(".tmp-{}", ::getpid());
    // O_TRUNC clears a leftover of the same name; O_NOFOLLOW makes the open fail if that name is a
    // symbolic link.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(write_error_text());
    std::size_t written = 0;
    while (written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // A write may take only part of the text, so the loop goes on from the bytes already
        // accepted.
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that a crash does not leave the final name on a
    // file whose content never reached the disk. After a failed write the fsync is skipped, and
    // errno still tells of the write.
    bool ok = written == text.size() && ::fsync(fd) == 0;
    auto failure = ok ? std::string() : write_error_text();
    // The close runs in either case, but its error counts only when nothing failed earlier, so the
    // first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = write_error_text();
    }
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        failure = write_error_text();
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::unexpected(failure);
    }
    return {};
}

}  // namespace

// The match is exact, and any unknown word shares the default entry. The reference points into
// this config, so it must not outlive it.
const RateLimitEntry& ApiRateLimitConfig::entry_for(const std::string& api_path) const {
    auto it = paths.find(api_path);
    return it == paths.end() ? default_entry : it->second;
}

BatchConfig BatchConfig::defaults() {
    BatchConfig config;
    for (const auto& row : kBuiltinRows) {
        config.api_rate_limit.paths.emplace(
            row.word, RateLimitEntry{row.name, std::string(row.group), row.rate, row.capacity, row.concurrency});
    }
    config.api_rate_limit.default_entry = RateLimitEntry{"默认配置", "", 0.5, 5, 1};
    config.batch_operations = {100, 500, 2000};
    return config;
}

std::expected<BatchConfig, std::string> BatchConfig::load(const std::filesystem::path& file) {
    auto document = read_document(file);
    if (!document) return std::unexpected(document.error());
    // The outer result was checked above; this tests the optional inside it. A missing file is no
    // error and gives the built-in values.
    if (!*document) return defaults();
    auto config = std::move(**document);
    apply_limits(config);
    return config;
}

std::expected<BatchConfig, std::string> BatchConfig::load_from(const std::filesystem::path& file) {
    auto config = defaults();
    auto document = read_document(file);
    if (!document) return std::unexpected(document.error());
    if (!*document) return config;
    const auto& stored = **document;
    config.batch_operations = stored.batch_operations;
    // A default entry that cannot pace is not taken at all; its labels never are.
    if (stored.api_rate_limit.default_entry.rate > 0) {
        // Only the rate is checked before this copy. A stored rate of 2 with capacity 0 is copied
        // too, and apply_limits then puts back 0.5, 5 and 1.
        take_numbers(config.api_rate_limit.default_entry, stored.api_rate_limit.default_entry);
    }
    // Walks the built-in words, not the stored ones: a stored word outside the table is dropped,
    // and a word absent from the document keeps its built-in numbers.
    for (auto& [word, entry] : config.api_rate_limit.paths) {
        auto it = stored.api_rate_limit.paths.find(word);
        if (it != stored.api_rate_limit.paths.end()) take_numbers(entry, it->second);
    }
    apply_limits(config);
    return config;
}

std::expected<void, std::string> BatchConfig::save(const BatchConfig& config, const std::filesystem::path& file) {
    auto text = write_batch_config_toml(config);
    if (!text) return std::unexpected(fmt::format("序列化配置失败: {}", text.error()));
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return std::unexpected(fmt::format("创建目录失败: {}", error.message()));
    }
    return replace_file(file, *text);
}

// Names the first bad number, in the order rate, capacity, concurrency, or returns an empty text
// when the entry can pace. With rate 0 and concurrency 0 the answer is "rate=0".
std::string entry_limit_problem(const RateLimitEntry& entry) {
    if (!positive_finite(entry.rate)) return fmt::format("rate={}", entry.rate);
    if (!positive_finite(entry.capacity)) return fmt::format("capacity={}", entry.capacity);
    if (entry.concurrency == 0) return "concurrency=0";
    return {};
}

std::string batch_limit_problem(const BatchOperationsConfig& batch) {
    return batch.batch_size == 0 ? "batch_size=0" : std::string();
}

// Repairs the config in place and logs each replacement; a config without problems is left
// unchanged.
void apply_limits(BatchConfig& config) {
    const auto builtin = BatchConfig::defaults();
    if (auto problem = batch_limit_problem(config.batch_operations); !problem.empty()) {
        logging::warn(kTarget, "批量配置值无效，改用内置值: {}", problem);
        // Only the batch size is replaced; the other batch values stay as loaded.
        config.batch_operations.batch_size = builtin.batch_operations.batch_size;
    }
    auto fix = [&](const std::string& word, RateLimitEntry& entry, const RateLimitEntry& fallback) {
        auto problem = entry_limit_problem(entry);
        if (problem.empty()) return;
        logging::warn(kTarget, "限流配置项无效，改用内置值: {} ({})", word, problem);
        // One bad number replaces all three, so the entry never mixes stored and built-in limits:
        // share_transfer with rate -1 and capacity 9 becomes 0.2, 2 and 1.
        take_numbers(entry, fallback);
    };
    auto& table = config.api_rate_limit;
    fix("default", table.default_entry, builtin.api_rate_limit.default_entry);
    // A word that load took from the document but the built-in table lacks falls back to the
    // built-in default entry through entry_for.
    for (auto& [word, entry] : table.paths) fix(word, entry, builtin.api_rate_limit.entry_for(word));
}

}  // namespace vextral::pacing
