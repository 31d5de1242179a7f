#include "baidu_sync/task_checks.h"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "baidu_sync/cron.h"
#include "baidu_sync/next_run.h"
#include "baidu_sync/rule_engine.h"
#include "baidu_sync/sync_source.h"

namespace vextral::baidu_sync {
namespace {

using Checked = std::expected<void, std::string>;

constexpr std::int64_t kShortestInterval = 60;

// The fields both forms share, whatever record they came in.
struct Settings {
    const std::string& sync_type;
    const std::string& source_config;
    const std::vector<std::string>& selected_dirs;
    const std::string& target_path;
    const std::string& schedule_type;
    const std::optional<std::int64_t>& interval_seconds;
    const std::optional<std::string>& cron_expression;
    const std::optional<std::string>& sync_rules;
};

Checked refuse(std::string text) { return std::unexpected(std::move(text)); }

bool is_dot_name(std::string_view segment) { return segment == "." || segment == ".."; }

Checked check_target(const std::string& path) {
    bool any_name = false;
    bool dots = false;
    for (std::size_t start = 0; start <= path.size();) {
        auto slash = path.find('/', start);
        auto segment = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        any_name = any_name || !segment.empty();
        dots = dots || is_dot_name(segment);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!path.starts_with('/') || !any_name || dots) return refuse(fmt::format("保存路径无效: {}", path));
    return {};
}

Checked check_dirs(const std::vector<std::string>& dirs) {
    if (dirs.empty()) return refuse("请至少选择一个同步目录");
    std::set<std::string_view> names;
    for (const auto& dir : dirs) {
        auto name = last_segment(dir);
        if (name.empty() || is_dot_name(name)) return refuse(fmt::format("同步目录无效: {}", dir));
        if (!names.insert(name).second) {
            return refuse(fmt::format("同步目录重名，会写入同一个目标文件夹: {}", name));
        }
    }
    return {};
}

Checked check_schedule(const Settings& s, std::int64_t now) {
    auto too_often = [] { return refuse(fmt::format("同步间隔不能少于 {} 秒", kShortestInterval)); };
    if (s.schedule_type == "interval") {
        if (s.interval_seconds && *s.interval_seconds < kShortestInterval) return too_often();
        return {};
    }
    if (s.schedule_type != "cron") return refuse(fmt::format("调度类型无效: {}", s.schedule_type));
    if (!s.cron_expression) return refuse("Cron 表达式无效: 未填写");
    auto schedule = CronSchedule::parse(normalize_cron_expression(*s.cron_expression));
    if (!schedule) return refuse(fmt::format("Cron 表达式无效: {}", schedule.error()));
    if (schedule->fires_within_a_minute()) return too_often();
    if (!schedule->next_after(now)) {
        return refuse(fmt::format("Cron 表达式无效: {} 年之前不会触发", CronSchedule::kLastYear + 1));
    }
    return {};
}

Checked check_rules(const std::optional<std::string>& text) {
    auto rules = read_task_rules(text);
    if (!rules) return refuse(fmt::format("同步规则无效: {}", rules.error()));
    if (auto engine = RuleEngine::create(std::move(*rules)); !engine) {
        return refuse(fmt::format("同步规则无效: {}", engine.error()));
    }
    return {};
}

Checked check_settings(const Settings& s, std::int64_t now) {
    if (s.sync_type != "share" && s.sync_type != "friend" && s.sync_type != "group") {
        return refuse(fmt::format("同步类型无效: {}", s.sync_type));
    }
    if (auto checked = check_target(s.target_path); !checked) return checked;
    if (auto checked = check_dirs(s.selected_dirs); !checked) return checked;
    if (auto config = check_source_config(s.sync_type, s.source_config); !config) {
        return refuse(fmt::format("源配置无效: {}", config.error()));
    }
    if (auto checked = check_schedule(s, now); !checked) return checked;
    return check_rules(s.sync_rules);
}

}  // namespace

Checked check_new_task(const CreateBaiduSyncTaskInput& input, std::int64_t now) {
    return check_settings({input.sync_type, input.source_config, input.source_selected_dirs, input.target_path,
                           input.schedule_type, input.interval_seconds, input.cron_expression, input.sync_rules},
                          now);
}

Checked check_task_edit(const BaiduSyncTask& task, std::int64_t now) {
    auto dirs = read_selected_dirs(task.source_selected_dirs);
    if (!dirs) return refuse(fmt::format("同步目录无效: {}", dirs.error()));
    return check_settings({task.sync_type, task.source_config, *dirs, task.target_path, task.schedule_type,
                           task.interval_seconds, task.cron_expression, task.sync_rules},
                          now);
}

}  // namespace vextral::baidu_sync
