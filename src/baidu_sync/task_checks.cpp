/*
 * Puts a new or an edited task into one set of references and runs the same chain of checks over
 * it, stopping at the first refusal. An edit passes two checks of its own before that, since only
 * the stored form carries run numbers and a status, and its folder list must first be parsed from
 * JSON text. Comparing the target with those of stored tasks is a separate step, for which the
 * caller makes a claim. No state is kept between calls; `now` comes from the caller and matters
 * only to cron schedules.
 */
#include "baidu_sync/task_checks.h"

#include <algorithm>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "baidu_sync/cron.h"
#include "baidu_sync/next_run.h"
#include "baidu_sync/rule_engine.h"
#include "baidu_sync/sync_source.h"
#include "baidu_sync/target_overlap.h"

namespace vextral::baidu_sync {
namespace {

using Checked = std::expected<void, std::string>;

constexpr std::int64_t kShortestInterval = 60;
constexpr std::int64_t kLongestInterval = 30 * 24 * 3600;  // a month; a longer wait is a cron schedule
// Stored texts have bounds: the history and task lists answer them whole.
constexpr std::size_t kLongestPath = 1024;
// Counted in bytes, not characters: a common Chinese character takes three bytes in UTF-8, so a
// name holds about 85 of them.
constexpr std::size_t kLongestName = 256;
constexpr std::size_t kMostDirs = 1000;
constexpr std::size_t kLongestJsonText = 64 * 1024;

// The numbers a run reads from its task, within what a run can use: the
// drive lists at most 1000 entries a page. An edit never changes them, so
// one out of range is refused rather than passed over in silence.
struct RunNumber {
    std::string_view field;
    std::int32_t value;
    std::int32_t least;
    std::int32_t most;
};

// The fields both forms share, whatever record they came in.
struct Settings {
    // References, not copies: a Settings must not outlive the record it was made from. Callers
    // fill the members by position and several neighbours share a type, so a changed order here
    // would still compile there and check the wrong text.
    const std::string& name;
    const std::string& sync_type;
    const std::string& source_config;
    const std::vector<std::string>& selected_dirs;
    const std::string& target_path;
    const std::string& schedule_type;
    const std::optional<std::int64_t>& interval_seconds;
    const std::optional<std::string>& cron_expression;
    const std::optional<std::string>& sync_rules;
};

[[nodiscard]] Checked refuse(std::string text) { return std::unexpected(std::move(text)); }

// Matches whole names only: ".hidden" and "..." pass.
bool is_dot_name(std::string_view segment) { return segment == "." || segment == ".."; }

bool has_control_character(std::string_view text) {
    // The cast matters where char is signed: the bytes of a Chinese name would be negative there,
    // hence below 0x20, and the name would be refused.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A path the drive is to see: bounded, on one line, without a `.` or `..` anywhere in it.
[[nodiscard]] Checked check_path_text(std::string_view field, const std::string& path) {
    if (path.size() > kLongestPath) return refuse(fmt::format("{}过长: 最多 {} 字节", field, kLongestPath));
    if (has_control_character(path)) return refuse(fmt::format("{}不能包含控制字符", field));
    // With `<=` the empty piece after a trailing slash gets its turn as well: for "/a/" `start`
    // ends at 3, the size of the path. An empty path gets one turn too.
    for (std::size_t start = 0; start <= path.size();) {
        auto slash = path.find('/', start);
        auto segment = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (is_dot_name(segment)) return refuse(fmt::format("{}无效: {}", field, path));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return {};
}

// Looks for the plain space alone, the same character the overlap check trims, so the two must
// change together.
bool has_spaces_around(std::string_view segment) {
    return !segment.empty() && (segment.front() == ' ' || segment.back() == ' ');
}

[[nodiscard]] Checked check_target(const std::string& path) {
    if (auto checked = check_path_text("保存路径", path); !checked) return checked;
    // Stays false for "/" and "//", which have only empty segments; that is how the drive's root
    // is refused as a target.
    bool any_name = false;
    bool dots = false;
    bool spaced = false;
    for (std::size_t start = 0; start <= path.size();) {
        auto slash = path.find('/', start);
        auto segment = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        any_name = any_name || !segment.empty();
        dots = dots || is_dot_name(segment);
        spaced = spaced || has_spaces_around(segment);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!path.starts_with('/') || !any_name || dots) return refuse(fmt::format("保存路径无效: {}", path));
    // The drive names a folder without them: "/a /b" would be "/a/b", another task's target perhaps.
    if (spaced) return refuse(fmt::format("保存路径中的目录名首尾不能有空格: {}", path));
    return {};
}

[[nodiscard]] Checked check_dirs(const std::vector<std::string>& dirs) {
    if (dirs.empty()) return refuse("请至少选择一个同步目录");
    if (dirs.size() > kMostDirs) return refuse(fmt::format("同步目录过多: 最多 {} 个", kMostDirs));
    std::set<std::string_view> names;
    for (const auto& dir : dirs) {
        if (auto checked = check_path_text("同步目录", dir); !checked) return checked;
        auto name = last_segment(dir);
        if (name.empty() || is_dot_name(name)) return refuse(fmt::format("同步目录无效: {}", dir));
        // "/a/x" and "/b/x" are different paths with the same last name, so the second insertion
        // finds x taken and the list is refused.
        if (!names.insert(name).second) {
            return refuse(fmt::format("同步目录重名，会写入同一个目标文件夹: {}", name));
        }
    }
    return {};
}

[[nodiscard]] Checked check_schedule(const Settings& s, std::int64_t now) {
    // One text for both schedule types: an interval of 59 seconds and a cron schedule that fires
    // too densely are refused alike.
    auto too_often = [] { return refuse(fmt::format("同步间隔不能少于 {} 秒", kShortestInterval)); };
    if (s.schedule_type == "interval") {
        // An absent interval passes. Both bounds are inclusive, so 60 and 2592000 seconds are
        // accepted.
        if (s.interval_seconds && *s.interval_seconds < kShortestInterval) return too_often();
        if (s.interval_seconds && *s.interval_seconds > kLongestInterval) {
            return refuse(fmt::format("同步间隔不能超过 {} 秒", kLongestInterval));
        }
        return {};
    }
    if (s.schedule_type != "cron") return refuse(fmt::format("调度类型无效: {}", s.schedule_type));
    // Must come before the dereference below. A text that is present but empty goes on to the
    // parser, which judges it.
    if (!s.cron_expression) return refuse("Cron 表达式无效: 未填写");
    auto schedule = CronSchedule::parse(normalize_cron_expression(*s.cron_expression));
    if (!schedule) return refuse(fmt::format("Cron 表达式无效: {}", schedule.error()));
    if (schedule->fires_within_a_minute()) return too_often();
    // An expression can be well formed and still have no occurrence left after `now`; such a task
    // would be stored and never start.
    if (!schedule->next_after(now)) {
        return refuse(fmt::format("Cron 表达式无效: {} 年之前不会触发", CronSchedule::kLastYear + 1));
    }
    return {};
}

[[nodiscard]] Checked check_rules(const std::optional<std::string>& text) {
    auto rules = read_task_rules(text);
    if (!rules) return refuse(fmt::format("同步规则无效: {}", rules.error()));
    // Reading the list and building the engine fail for different reasons, so both are tried. The
    // engine is built for its verdict alone and dropped at once.
    if (auto engine = RuleEngine::create(std::move(*rules)); !engine) {
        return refuse(fmt::format("同步规则无效: {}", engine.error()));
    }
    return {};
}

[[nodiscard]] Checked check_settings(const Settings& s, std::int64_t now) {
    if (s.name.size() > kLongestName) return refuse(fmt::format("任务名称过长: 最多 {} 字节", kLongestName));
    if (has_control_character(s.name)) return refuse("任务名称不能包含控制字符");
    if (s.sync_type != "share" && s.sync_type != "friend" && s.sync_type != "group") {
        return refuse(fmt::format("同步类型无效: {}", s.sync_type));
    }
    // Stands before the source configuration, cron and rule checks, so that none of them has to
    // parse more than 65536 bytes. An absent optional text counts as 0 bytes. The cron text is
    // bounded even for an "interval" task, whose schedule check does not look at it.
    for (auto [field, size] : {std::pair<std::string_view, std::size_t>{"源配置", s.source_config.size()},
                               {"同步规则", s.sync_rules ? s.sync_rules->size() : 0},
                               {"Cron 表达式", s.cron_expression ? s.cron_expression->size() : 0}}) {
        if (size > kLongestJsonText) return refuse(fmt::format("{}过长: 最多 {} 字节", field, kLongestJsonText));
    }
    if (auto checked = check_target(s.target_path); !checked) return checked;
    if (auto checked = check_dirs(s.selected_dirs); !checked) return checked;
    // The sync type is one of the three known words by now, as the check above has refused all
    // others.
    if (auto config = check_source_config(s.sync_type, s.source_config); !config) {
        return refuse(fmt::format("源配置无效: {}", config.error()));
    }
    if (auto checked = check_schedule(s, now); !checked) return checked;
    return check_rules(s.sync_rules);
}

}  // namespace

Checked check_new_task(const CreateBaiduSyncTaskInput& input, std::int64_t now) {
    return check_settings({input.name, input.sync_type, input.source_config, input.source_selected_dirs, input.target_path,
                           input.schedule_type, input.interval_seconds, input.cron_expression, input.sync_rules},
                          now);
}

namespace {
[[nodiscard]] Checked check_run_numbers(const BaiduSyncTask& task) {
    // Both ends are allowed: a page size of 1000 passes, while 0 and 1001 are refused with the
    // field's name and its range.
    const RunNumber numbers[] = {{"分页大小 page_size", task.page_size, 1, 1000},
                                 {"转存批次大小 transfer_batch_size", task.transfer_batch_size, 1, 1000},
                                 {"并发目录数 max_concurrent_dirs", task.max_concurrent_dirs, 1, 100}};
    for (const auto& number : numbers) {
        if (number.value < number.least || number.value > number.most) {
            return refuse(fmt::format("{}应为 {} 到 {} 之间的整数", number.field, number.least, number.most));
        }
    }
    return {};
}

// The edit form sends back the status it loaded; the store keeps the one the
// scheduler wrote, so a word that is none of a task's states is a faulty
// caller, refused rather than dropped in silence.
[[nodiscard]] Checked check_status(const std::string& status) {
    if (status == "idle" || status == "running" || status == "stopped") return {};
    return refuse("任务状态 status应为 idle、running 或 stopped");
}
}  // namespace

Checked check_task_edit(const BaiduSyncTask& task, std::int64_t now) {
    if (auto checked = check_run_numbers(task); !checked) return checked;
    if (auto checked = check_status(task.status); !checked) return checked;
    auto dirs = read_selected_dirs(task.source_selected_dirs);
    if (!dirs) return refuse(fmt::format("同步目录无效: {}", dirs.error()));
    // Settings refers to the list inside `dirs`, so that local has to live until check_settings
    // returns.
    return check_settings({task.name, task.sync_type, task.source_config, *dirs, task.target_path, task.schedule_type,
                           task.interval_seconds, task.cron_expression, task.sync_rules},
                          now);
}

// The claim only views the id and the path, so `task` must outlive it.
TargetClaim TargetClaim::of(const BaiduSyncTask& task) {
    return {task.id, task.account_uk, task.target_path, task.full_sync};
}

TargetClaim TargetClaim::of(const CreateBaiduSyncTaskInput& input) {
    // With no id, no stored task is passed over as being this one. An absent full_sync counts as
    // false here as it does in the store.
    return {{}, input.account_uk, input.target_path, input.full_sync.value_or(false)};
}

Checked check_targets_apart(const TargetClaim& claim, const std::vector<BaiduSyncTask>& stored) {
    for (const auto& other : stored) {
        // On an edit `stored` can still hold the task's earlier state, which would otherwise
        // collide with the task's own target.
        if (other.id == claim.task_id || other.account_uk != claim.account_uk) continue;
        // Two tasks that do not mirror may share a folder, since neither deletes there. A mirror
        // on either side is enough to compare the paths.
        if (!claim.full_sync && !other.full_sync) continue;
        if (targets_overlap(claim.target_path, other.target_path)) {
            return refuse(fmt::format("目标目录与同步任务「{}」的目标目录重叠，镜像同步会删除对方的文件", other.name));
        }
    }
    return {};
}

}  // namespace vextral::baidu_sync
