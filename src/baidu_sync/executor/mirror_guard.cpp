/*
 * Decides before a run whether mirror deletion must be held back, and after the walk stores what
 * the next run compares with. guard_mirror looks for overlapping tasks first and a changed source
 * second, and leaves the first reason it meets in run.mirror_withheld. A store read that fails
 * counts as a reason too, so doubt withholds deletion. remember_source overwrites the digest
 * guard_mirror reads, so within a run it must come second, or a changed source would look
 * unchanged.
 */
#include "baidu_sync/executor/mirror_guard.h"

#include <openssl/evp.h>

#include <algorithm>

#include <fmt/format.h>

#include "baidu_sync/target_overlap.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

std::string sha256_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// The other tasks whose targets this task's mirror deletion would reach, or
// that would reach this task's target; their names, or the failed lookup.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> overlapping_tasks(const BaiduSyncTask& task, BaiduSyncDb& db) {
    auto tasks = db.list_tasks(std::nullopt);
    if (!tasks) return std::unexpected(tasks.error());
    std::vector<std::string> names;
    for (const auto& other : *tasks) {
        // The task would overlap with itself, and equal paths on two accounts are different
        // folders.
        if (other.id == task.id || other.account_uk != task.account_uk) continue;
        // One mirroring side is enough: a task that only adds files can still lose them to the
        // other's deletions.
        if (!task.full_sync && !other.full_sync) continue;
        if (targets_overlap(task.target_path, other.target_path)) names.push_back(fmt::format("「{}」", other.name));
    }
    return names;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : "、") + part;
    return out;
}

}  // namespace

std::string source_key(const BaiduSyncTask& task) {
    // Lengths first, so no two different field lists give one text.
    std::string text;
    for (const auto& field : {std::to_string(task.account_uk), task.sync_type, task.source_config,
                              task.source_selected_dirs, task.target_path}) {
        // The fields "ab", "c" give "2:ab;1:c;" and "a", "bc" give "1:a;2:bc;", where plain
        // joining would give "abc" for both.
        text += fmt::format("{}:{};", field.size(), field);
    }
    return sha256_hex(text);
}

void guard_mirror(SyncRun& run, BaiduSyncDb& db) {
    const auto& task = run.task;
    if (!task.full_sync) return;
    auto overlapping = overlapping_tasks(task, db);
    if (!overlapping) {
        logging::warn(kLogTarget, "读取同步任务失败: {}", overlapping.error());
        run.mirror_withheld = "无法检查目标目录是否与其他同步任务重叠，本次未执行镜像删除";
        return;
    }
    if (!overlapping->empty()) {
        run.mirror_withheld = fmt::format("同步任务「{}」与{}的目标目录重叠，本次未执行镜像删除", task.name, joined(*overlapping));
        return;
    }
    // Two layers: the outer one is a failed read, the inner one a key that was not stored yet.
    // Without a key, total_runs 0 lets the run delete, while total_runs 3 counts as changed.
    auto known = db.last_source_key(task.id);
    if (!known) {
        logging::warn(kLogTarget, "读取同步来源记录失败: {}", known.error());
        run.mirror_withheld = std::string(kSourceChanged);
        return;
    }
    // No key after earlier runs: they ran before sources were remembered, so whether it changed is unknown.
    const bool changed = *known ? **known != source_key(task) : task.total_runs > 0;
    if (changed) run.mirror_withheld = std::string(kSourceChanged);
}

void remember_source(const SyncRun& run, BaiduSyncDb& db, const std::vector<SyncDirJob>& jobs) {
    // One folder not read whole keeps the old key, so after a change the next run still sees a
    // difference and withholds deletion again.
    if (!std::all_of(jobs.begin(), jobs.end(), [](const SyncDirJob& job) { return job.source_complete; })) return;
    if (auto stored = db.set_last_source_key(run.task.id, source_key(run.task)); !stored) {
        logging::warn(kLogTarget, "保存同步来源记录失败: {}", stored.error());
    }
}

}  // namespace vextral::baidu_sync::executor
