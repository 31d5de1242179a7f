#include "baidu_sync/executor/earlier_writes.h"

#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "baidu_sync/executor/sync_paths.h"
#include "drive_run/listing.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

constexpr std::int32_t kPageSize = 1000;

// The names `dir` holds; empty for a folder that is not there, none when it cannot be read.
std::optional<drive_run::FolderNames> names_in(SyncRun& run, const std::string& dir) {
    // Whole: a name missed beyond a short page would book a write the drive did as not done.
    auto listed = drive_run::list_folder(run.drive, sites::kWriteCheck, dir, kPageSize, drive_run::PageEnd::EmptyPage);
    if (!listed) {
        if (drive_run::is_missing_folder(listed.error())) return drive_run::FolderNames{};
        return std::nullopt;
    }
    return drive_run::names_of(*listed);
}

// What the names of a record's folder say of it, none when it does not speak of its kind.
std::optional<RecordSettlement> settled_by(const SyncFileRecord& record, const drive_run::FolderNames& names) {
    const auto& operation = *record.operation_type;
    const auto present = names.contains(std::string(last_name(*record.target_path)));
    auto settled = [&](std::string status, std::optional<std::string> why = std::nullopt) {
        return RecordSettlement{record.execution_id, *record.target_path, operation, std::move(status), std::move(why)};
    };
    if (operation == "delete") return present ? settled("failed", "未能删除：下次运行时目标中仍存在") : settled("deleted");
    if (operation == "transfer") return present ? settled("success") : settled("failed", "未能转存：下次运行时目标中不存在");
    if (operation == "rename" && record.new_name) {
        if (!present && names.contains(*record.new_name)) return settled("success");
        return settled("failed", "未能重命名：下次运行时目标中没有新名称的文件");
    }
    return std::nullopt;
}

}  // namespace

void settle_earlier_writes(SyncRun& run, BaiduSyncDb& db) {
    auto records = db.list_unconfirmed_records(run.task.id);
    if (!records) {
        logging::warn(kLogTarget, "读取未确认的文件记录失败: {}", records.error());
        return;
    }
    if (records->empty()) return;
    std::map<std::string, std::optional<drive_run::FolderNames>> folders;
    std::vector<RecordSettlement> settled;
    std::size_t done = 0;
    for (const auto& record : *records) {
        if (run.stopped()) return;
        if (!record.target_path || !record.operation_type) continue;
        auto parent = std::string(parent_path(*record.target_path));
        if (parent.empty()) parent = "/";
        auto at = folders.find(parent);
        if (at == folders.end()) at = folders.emplace(parent, names_in(run, parent)).first;
        if (!at->second) continue;
        auto settlement = settled_by(record, *at->second);
        if (!settlement) continue;
        if (settlement->status != "failed") ++done;
        settled.push_back(std::move(*settlement));
    }
    if (settled.empty()) return;
    if (auto stored = db.settle_records(settled, true); !stored) {
        logging::warn(kLogTarget, "更新未确认的文件记录失败: {}", stored.error());
        return;
    }
    run.reporter.info(fmt::format("已核对上次未确认的 {} 项：已完成 {}，未完成 {}", settled.size(), done,
                                  settled.size() - done));
}

}  // namespace vextral::baidu_sync::executor
