// What runs leave behind: live log lines, run history, file records, dashboard.
#include <algorithm>

#include "baidu_sync/sync_db.h"
#include "run_frame/task_history.h"
#include "commands/sync/sync_command_parts.h"
#include "commands/sync/sync_commands.h"
#include "common/json_record_writer.h"
#include "platform/logging.h"

namespace vextral::commands::sync {
using namespace baidu_sync;
namespace {

// Reading and clearing the log lines both pass this type together with the task id, so a clear
// hits the same lines the read returns. Changing it in one place only would break that pairing.
constexpr std::string_view kSyncLogType = "sync";

// One writer for whole lists of records. Named with its type, as in
// records_json<SyncExecutionLog>, it can be handed to `answer` directly as the conversion step.
template <typename T>
nlohmann::ordered_json records_json(const std::vector<T>& records) {
    return common::to_json_value(records);
}

// A list of texts under `key`; absent or null: none.
std::vector<std::string> text_list(const common::CommandArgs& args, const std::string& key) {
    // The result is a pointer so that a missing list can be told from a present one; missing gives
    // an empty list, while a present value of another shape is refused below.
    const auto* value = args.optional_record(key);
    if (!value) return {};
    if (!value->is_array()) throw common::ArgumentError(key, "expected an array of strings");
    std::vector<std::string> texts;
    for (const auto& item : *value) {
        // One item that is not a string refuses the whole list: ["a", 3] throws rather than
        // filtering by "a" alone, so the caller never gets an answer to a narrower question than
        // it asked.
        if (!item.is_string()) throw common::ArgumentError(key, "expected an array of strings");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// The most records one page holds: a page is what one screen of the run's detail shows.
constexpr std::int64_t kMostRecordsPerPage = 1000;

// Turns the loose arguments into one query with its paging forced into range: an offset of -5
// becomes 0, a limit of 5000 becomes 1000 and a limit of -3 becomes 0. The run id and limit come
// in as parameters because the caller has already read them. `directories` and the two times stay
// optional, so the store can tell an absent filter from false or 0, whereas an absent
// `newestFirst` counts as false. The initializers must follow the order of the struct's fields.
FileRecordQuery file_record_query(const common::CommandArgs& args, const std::string& execution_id, std::int64_t limit) {
    return FileRecordQuery{
        .execution_id = execution_id,
        .path_text = args.optional_text("path").value_or(""),
        .statuses = text_list(args, "statuses"),
        .operation_types = text_list(args, "operations"),
        .directories = args.optional_boolean("directories"),
        .start_time = args.optional_i64("startTime"),
        .end_time = args.optional_i64("endTime"),
        .newest_first = args.optional_boolean("newestFirst").value_or(false),
        .offset = std::max<std::int64_t>(0, args.optional_i64("offset").value_or(0)),
        .limit = std::clamp<std::int64_t>(limit, 0, kMostRecordsPerPage),
    };
}

}  // namespace

services::CommandResult get_baidu_sync_task_logs(const common::CommandArgs& args, services::CommandContext& context) {
    auto task_id = args.text("taskId");
    // Left optional and handed on as it is, so what an absent limit means is decided by the
    // history store.
    auto limit = args.optional_i32("limit");
    logging::info(kTarget, "Webui命令: get_baidu_sync_task_logs, task_id={}", task_id);
    // The latest lines: a long run's panel then continues where the live events begin.
    return answer(context.services.history_db->get_latest_logs(std::string(kSyncLogType), task_id, limit),
                  [](const std::vector<common::TaskLog>& lines) {
                      auto list = nlohmann::ordered_json::array();
                      for (const auto& line : lines) list.push_back(common::task_log_json(line));
                      return list;
                  });
}

services::CommandResult clear_baidu_sync_task_logs(const common::CommandArgs& args, services::CommandContext& context) {
    auto task_id = args.text("taskId");
    logging::info(kTarget, "Webui命令: clear_baidu_sync_task_logs, task_id={}", task_id);
    // Success carries no data, so the caller receives JSON null; a failure carries the store's
    // text.
    return answer_null(context.services.history_db->clear_logs(std::string(kSyncLogType), task_id));
}

services::CommandResult list_baidu_sync_execution_logs(const common::CommandArgs& args, services::CommandContext& context) {
    auto task_id = args.text("taskId");
    auto limit = args.optional_i32("limit");
    auto start_time = args.optional_i64("startTime");
    auto end_time = args.optional_i64("endTime");
    logging::info(kTarget, "Webui命令: list_baidu_sync_execution_logs, task_id={}", task_id);
    auto& store = store_of(context);
    // The range query runs only when both ends are given. With `startTime` alone, the condition is
    // false and the runs are listed by task and limit, without that bound. The optionals are
    // dereferenced only in the branch where both are known to hold a value.
    auto runs = start_time && end_time ? store.list_execution_logs_in_range(task_id, *start_time, *end_time, limit)
                                       : store.list_execution_logs(task_id, limit);
    // The runs are moved into `answer`, which takes its result by value, so a long history is not
    // copied on the way.
    return answer(std::move(runs), records_json<SyncExecutionLog>);
}

services::CommandResult list_baidu_sync_file_records(const common::CommandArgs& args, services::CommandContext& context) {
    auto execution_id = args.text("executionId");
    logging::info(kTarget, "Webui命令: list_baidu_sync_file_records, execution_id={}", execution_id);
    // Without a page size, every record of the run in one array, as callers before paging read it.
    auto limit = args.optional_i64("limit");
    // This return comes before the query is built, so the filters, order and offset have no effect
    // without a limit. A limit of 0 still counts as given and takes the paged path below, with a
    // page size of 0.
    if (!limit) return answer(store_of(context).list_file_records(execution_id), records_json<SyncFileRecord>);
    auto query = file_record_query(args, execution_id, *limit);
    // A paged reply is an object with `total` and `records`, while the unpaged one is a bare
    // array, so callers must know which form they asked for. Inside the lambda the local `answer`
    // hides the function of the same name.
    return answer(store_of(context).list_file_records_page(query), [](const FileRecordPage& page) {
        nlohmann::ordered_json answer;
        answer["total"] = page.total;
        answer["records"] = records_json(page.records);
        return answer;
    });
}

services::CommandResult get_baidu_sync_dashboard_stats(const common::CommandArgs& args, services::CommandContext& context) {
    // Unlike the run listing, both times are read as required here. The granularity is passed on
    // as text with no list of accepted values in this command, so a new one needs no change here.
    auto start_time = args.i64("startTime");
    auto end_time = args.i64("endTime");
    auto granularity = args.text("granularity");
    logging::info(kTarget, "Webui命令: get_baidu_sync_dashboard_stats");
    return answer(store_of(context).get_dashboard_stats(start_time, end_time, granularity), dashboard_stats_json);
}

}  // namespace vextral::commands::sync
