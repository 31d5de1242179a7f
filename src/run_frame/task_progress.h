#pragma once
// The counters of a run, and the progress and status payloads it sends.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vextral::run_frame {

// Kept by the running task; the progress writer only reads them.
struct BatchCounters {
    std::uint32_t total = 0;
    std::uint32_t total_files = 0;
    std::uint32_t total_dirs = 0;
    std::uint32_t success = 0;
    std::uint32_t errors = 0;
    std::uint32_t skipped = 0;
    // Writes whose answer was lost and that no check could settle: the drive
    // may have done them or not, so they are neither a success nor an error.
    std::uint32_t unconfirmed = 0;

    std::uint32_t processed() const { return success + errors + skipped + unconfirmed; }
};

struct BatchProgress {
    std::string task_id;
    BatchCounters counters;
    std::uint32_t current_batch = 0;
    std::uint32_t total_batches = 0;
    std::int64_t started_at = 0;
};

struct TaskProgress {
    std::string task_id;
    std::uint32_t processed = 0;
    std::uint32_t total = 0;
    std::uint32_t success = 0;
    std::uint32_t errors = 0;
    std::uint32_t skipped = 0;
    float percentage = 0.0f;
    std::uint32_t unconfirmed = 0;
};

struct TaskStatusEvent {
    std::string task_id;
    std::string status;  // "success", "failed", "cancelled"
    // The text that ended a task that did not succeed ("error" in JSON), so
    // that the end's notice can say what a stop left running.
    std::optional<std::string> error = std::nullopt;
};

// processed / total × 100 in single precision; 0 when total is 0, no clamp.
float progress_percentage(std::uint32_t processed, std::uint32_t total);
TaskProgress task_progress(const BatchProgress& progress);

nlohmann::ordered_json batch_progress_json(const BatchProgress& progress);
// The percentage is written in the shortest form that reads back to the same
// single-precision value ("33.333336", "50.0").
nlohmann::ordered_json task_progress_json(const TaskProgress& progress);
nlohmann::ordered_json task_status_json(const TaskStatusEvent& status);
// What a finished run did, as its history row keeps it: total, success, errors, skipped, unconfirmed.
nlohmann::ordered_json run_counts_json(const BatchCounters& counters);

}  // namespace vextral::run_frame
