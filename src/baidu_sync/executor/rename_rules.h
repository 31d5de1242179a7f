#pragma once
// Rename rules in a run: how the task's enabled rename rules turn one name
// into another, and how the run's target folders get new paths from them.
// Folder renames are computed, never sent: the jobs are moved to the new
// paths before anything is listed or created, so the run makes the renamed
// folders and saves into them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "baidu_sync/executor/source_walk.h"
#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/rule_engine.h"

namespace vextral::baidu_sync::executor {

// Positions of the enabled rules of `type`, in list order.
std::vector<std::size_t> enabled_rule_indexes(const std::vector<SyncRule>& rules, RuleType type);

// The rule in rename lines: its description when it has one (even ""), else "规则: {pattern}".
std::string rename_rule_label(const SyncRule& rule);
// Stands in where a rename has no label.
inline constexpr std::string_view kUnknownRule = "未知规则";

struct RenamedName {
    std::string name;
    std::optional<std::string> rule_label;  // of the first rule that really changed the name
};

// Every enabled rename rule that matches applies, in list order, each on the
// output of the ones before it. Never fails; a name grown past any size the
// drive takes stops the chain (it is refused when sent).
RenamedName apply_rename_rules_to_name(std::string_view name, bool is_dir, const RuleEngine& engine);

// `name` with "_{number}" before its last "." ("a.tar.gz" gives "a.tar_1.gz").
std::string numbered_name(std::string_view name, std::size_t number);
// Whether `name` is `base` or `base` numbered so (a run's collision numbering).
bool is_name_or_numbered(std::string_view name, std::string_view base);

// A name a rename may send: safe as a path piece and short enough for the drive.
bool is_sendable_rename(std::string_view name);

struct DirRename {
    std::string new_path;
    std::string rule_label;
};

// Old target folder path to its new one. A path is rewritten through the
// longest renamed folder that is it or lies above it; "/t/A" renamed leaves
// "/t/AB" alone.
class DirRenameMap {
public:
    void insert(std::string old_path, DirRename rename) { renames_.insert_or_assign(std::move(old_path), std::move(rename)); }
    bool empty() const { return renames_.empty(); }
    std::size_t size() const { return renames_.size(); }
    const DirRename* find(const std::string& old_path) const;
    std::string map(std::string_view path) const;

private:
    std::unordered_map<std::string, DirRename> renames_;
};

std::string map_renamed_dir_path(std::string_view path, const DirRenameMap& renames);

// The new paths of the jobs' folders (target folders and empty folders), one
// "目录重命名" line each. Only pieces below `target_root` are renamed; a piece
// a rule would make unsafe stays. A folder is built on its parent's final
// path, and a new path that another folder of the run holds (renamed or not,
// ASCII case aside) gets "_1", "_2", ... so two jobs never share a folder.
DirRenameMap rename_target_directories(const run_frame::TaskReporter& log, const std::vector<SyncDirJob>& jobs, const RuleEngine& engine,
                                       std::string_view target_root);

// Moves every job to its folder's new path; its files' paths follow.
void apply_dir_renames(std::vector<SyncDirJob>& jobs, const DirRenameMap& renames);

}  // namespace vextral::baidu_sync::executor
