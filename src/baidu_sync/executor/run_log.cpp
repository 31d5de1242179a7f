#include "baidu_sync/executor/run_log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "run_frame/task_history.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

logging::Level system_level(std::string_view level) {
    if (level == "info" || level == "success") return logging::Level::Info;
    if (level == "warning") return logging::Level::Warn;
    if (level == "error") return logging::Level::Error;
    return logging::Level::Debug;
}

}  // namespace

RunLog::RunLog(platform::Window window, std::shared_ptr<run_frame::TaskHistoryDb> history,
               std::shared_ptr<runtime::Clock> clock, std::string task_id)
    : window_(std::move(window)),
      history_(std::move(history)),
      clock_(std::move(clock)),
      task_id_(std::move(task_id)),
      event_name_("baidu-sync-log-" + task_id_) {}

void RunLog::emit(std::string_view level, const std::string& message) const {
    auto timestamp = clock_->unix_seconds();
    if (window_.events) {
        nlohmann::ordered_json payload = {
            {"task_id", task_id_}, {"timestamp", timestamp}, {"level", level}, {"message", message}};
        // A refused name or a page that is not listening is no failure of the run.
        window_.events->emit_ordered(event_name_, payload);
    }
    if (history_) {
        if (auto stored = history_->insert_log("sync", task_id_, timestamp, std::string(level), message, std::nullopt);
            !stored) {
            logging::warn(kLogTarget, "持久化日志失败: {}", stored.error());
        }
    }
    logging::write(system_level(level), kLogTarget, fmt::format("[同步:{}] {}", task_id_, message));
}

}  // namespace vextral::baidu_sync::executor
