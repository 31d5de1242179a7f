#pragma once
// What create and update refuse before anything is stored, each with a text
// for the user: a task that would never run, run every tick, read a source it
// cannot, drop rules it cannot compile, or write where it must not.
//   - sync_type "share", "friend" or "group"; schedule_type "interval" or "cron";
//   - cron: present, in the dialect, and occurring before 2100 ("Cron 表达式无效: {}");
//   - interval: at least 60 seconds when given;
//   - sync_rules: a rule list whose regular expressions compile ("同步规则无效: {}");
//   - source_config: readable as the sync type's configuration;
//   - folders: at least one ("请至少选择一个同步目录"); none whose last segment
//     is empty, "." or ".."; no two with the same last segment (they would
//     fill one target folder, and mirror mode would delete each other's files);
//   - target_path: absolute, not "/", no "." or ".." segment ("保存路径无效: {}"),
//     no segment with spaces at its start or end ("保存路径中的目录名首尾不能有空格: {}");
//   - an edit's status: "idle", "running" or "stopped".
// And, against the tasks already stored, what create, update, enable and
// duplicate refuse alike: a target that is, holds or lies in another task's
// target on the same account while either of the two mirrors, for each mirror
// run would take the other's files for strays and delete them.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "baidu_sync/sync_task.h"

namespace vextral::baidu_sync {

[[nodiscard]] std::expected<void, std::string> check_new_task(const CreateBaiduSyncTaskInput& input, std::int64_t now);
[[nodiscard]] std::expected<void, std::string> check_task_edit(const BaiduSyncTask& task, std::int64_t now);

// The folder a task writes into, as the overlap check compares it.
struct TargetClaim {
    std::string_view task_id;  // empty for a task not stored yet; a task never overlaps itself
    std::int64_t account_uk = 0;
    std::string_view target_path;
    bool full_sync = false;

    static TargetClaim of(const BaiduSyncTask& task);
    static TargetClaim of(const CreateBaiduSyncTaskInput& input);
};

// Refuses `claim` when it overlaps the target of a task of `stored` (the first
// in their order), naming that task:
// "目标目录与同步任务「{name}」的目标目录重叠，镜像同步会删除对方的文件".
[[nodiscard]] std::expected<void, std::string> check_targets_apart(const TargetClaim& claim, const std::vector<BaiduSyncTask>& stored);

}  // namespace vextral::baidu_sync
