/*
 * Turns the counters of a run into a percentage, a flat progress record and the JSON payloads sent
 * or stored for it. BatchProgress holds the raw counters; task_progress derives the processed
 * count and percentage from them, and task_progress_json writes that record out. The batch and
 * run-count payloads are built from the counters directly. Nothing here keeps state, so the
 * results depend on the arguments alone.
 */
#include "run_frame/task_progress.h"

#include <charconv>
#include <cstdlib>

#include "common/word_table.h"

namespace vextral::run_frame {

float progress_percentage(std::uint32_t processed, std::uint32_t total) {
    // An empty run reports 0 rather than dividing by zero. With 1 of 8 processed the result is
    // 12.5; a processed count above the total gives more than 100.
    if (total == 0) return 0.0f;
    return static_cast<float>(processed) / static_cast<float>(total) * 100.0f;
}

TaskProgress task_progress(const BatchProgress& progress) {
    const auto& c = progress.counters;
    auto processed = c.processed();
    // Filled by position, so the order must match the fields of TaskProgress, where percentage
    // stands before unconfirmed. Unconfirmed items count as processed: 4 successes, 1 error, 2
    // skipped and 1 unconfirmed out of 10 give 8 and 80%.
    return {progress.task_id, processed, c.total, c.success, c.errors, c.skipped,
            progress_percentage(processed, c.total), c.unconfirmed};
}

nlohmann::ordered_json batch_progress_json(const BatchProgress& progress) {
    const auto& c = progress.counters;
    return {{"task_id", progress.task_id},   {"total", c.total},
            {"total_files", c.total_files},  {"total_dirs", c.total_dirs},
            {"processed", c.processed()},     {"success", c.success},
            {"errors", c.errors},             {"skipped", c.skipped},
            {"unconfirmed", c.unconfirmed},   {"current_batch", progress.current_batch},
            {"total_batches", progress.total_batches},
            {"started_at", progress.started_at}};
}

namespace {
// JSON holds doubles; the double nearest to the float's shortest decimal form
// is written back in that same short form.
double shortest_float_as_double(float value) {
    char buffer[32];
    // Without a precision, to_chars picks the shortest digits that read back to the same float,
    // and it adds no terminator, which strtod needs. A plain cast would turn 33.333336 into
    // 33.33333587646484 in the JSON.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    *end = '\0';
    return std::strtod(buffer, nullptr);
}
}  // namespace

nlohmann::ordered_json task_progress_json(const TaskProgress& progress) {
    return {{"task_id", progress.task_id}, {"processed", progress.processed}, {"total", progress.total},
            {"success", progress.success}, {"errors", progress.errors},       {"skipped", progress.skipped},
            {"unconfirmed", progress.unconfirmed}, {"percentage", shortest_float_as_double(progress.percentage)}};
}

std::string_view status_word(RunStatus status) {
    static constexpr auto kWords = common::word_table<RunStatus>(
        {{RunStatus::Success, "success"}, {RunStatus::Failed, "failed"}, {RunStatus::Cancelled, "cancelled"}});
    return kWords.word(status, "failed");
}

nlohmann::ordered_json task_status_json(const TaskStatusEvent& status) {
    nlohmann::ordered_json json{{"task_id", status.task_id}, {"status", status_word(status.status)}};
    // The key is left out when there is no error, not written as null.
    if (status.error) json["error"] = *status.error;
    return json;
}

nlohmann::ordered_json run_counts_json(const BatchCounters& counters) {
    return {{"total", counters.total},     {"success", counters.success},
            {"errors", counters.errors},   {"skipped", counters.skipped},
            {"unconfirmed", counters.unconfirmed}};
}

}  // namespace vextral::run_frame
