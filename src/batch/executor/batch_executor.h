#pragma once
// The one executor of batch copy, move and rename. It is shared read-only by
// every running task; each task's own state lives in its BatchRun.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pacing/live_batch_config.h"
#include "pacing/pacing_key.h"
#include "pacing/rate_limiter.h"
#include "batch/account_run.h"
#include "batch/batch_options.h"
#include "batch/conflict.h"
#include "batch/rename.h"
#include "batch/run_result.h"
#include "batch/task_events.h"
#include "batch/task_history.h"
#include "drive_run/drive_conversation.h"
#include "drive_run/lost_answer.h"
#include "file_api/file_api_client.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

// A copy, move or rename run: an account run that also counts the sources and
// folders it could not list.
struct BatchRun : AccountRun {
    // Sources that were not found or could not be looked up, and folders of a
    // scan that could not be listed: each counts as one failed item per target.
    std::uint32_t failed_listings = 0;
};

struct TaskWaitOutcome {
    enum class Kind { Success, Failed, Conflicts };
    Kind kind = Kind::Success;
    std::string message;                  // Failed
    std::vector<FileConflict> conflicts;  // Conflicts
    std::vector<std::string> done;        // Conflicts: the sources the task lists as done
};

struct CopyRequest {
    std::vector<std::string> source_paths;
    std::vector<std::string> target_dirs;
    BatchOptions options;
    std::string conflict_action;
};

struct MoveRequest {
    std::vector<std::string> source_paths;
    std::string target_dir;
    BatchOptions options;
    std::string conflict_action;
};

struct RenameRequest {
    std::vector<std::string> source_paths;
    std::vector<RenameRule> rules;
    BatchOptions options;
};

enum class FileOperation { Copy, Move };

class BatchExecutor {
public:
    struct Parts {
        std::shared_ptr<file_api::FileApiClient> client;
        std::shared_ptr<pacing::LiveBatchConfig> config;
        std::shared_ptr<ConflictManager> conflict_manager;
        std::shared_ptr<pacing::ApiRateLimiter> rate_limiter;
        std::shared_ptr<batch::TaskHistoryDb> history_db;
        std::shared_ptr<runtime::Clock> clock;
        pacing::UkByBduss find_uk;  // may be empty: the pacing key then uses a digest
    };
    explicit BatchExecutor(Parts parts);

    [[nodiscard]] RunResult<void> execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                       const DriveAccount& account, const CopyRequest& request,
                                       const runtime::CancellationToken& token) const;
    [[nodiscard]] RunResult<void> execute_batch_move(const platform::Window& window, const std::string& task_id,
                                       const DriveAccount& account, const MoveRequest& request,
                                       const runtime::CancellationToken& token) const;
    [[nodiscard]] RunResult<void> execute_batch_rename(const platform::Window& window, const std::string& task_id,
                                         const DriveAccount& account, const RenameRequest& request,
                                         const runtime::CancellationToken& token) const;

    // -- the steps the runs are made of --
    // Takes the start time and clears earlier stored lines of the task id.
    BatchRun start_run(const platform::Window& window, const std::string& task_id, const DriveAccount& account,
                       const runtime::CancellationToken& token) const;
    StepResult<std::vector<file_api::FileItem>> collect_files(BatchRun& run, const std::vector<std::string>& sources,
                                                              const BatchOptions& options) const;
    StepResult<std::optional<file_api::FileItem>> get_file_info(BatchRun& run, const std::string& path) const;
    StepResult<void> scan_matching_files(BatchRun& run, const file_api::FileItem& item, const BatchOptions& options,
                                         std::vector<file_api::FileItem>& found) const;
    StepResult<void> scan_rename_targets(BatchRun& run, const file_api::FileItem& item, const BatchOptions& options,
                                         std::vector<file_api::FileItem>& found) const;
    // Every entry of a folder, each page paced and retried; a refusal reads
    // "errno=N (text)", a listing that cannot be finished says why.
    StepResult<std::vector<file_api::FileItem>> list_folder(BatchRun& run, const std::string& dir) const;

    // `names_checked_absent`: the destinations were listed just before and held
    // none of the names, so a name found there after a lost answer is ours.
    StepResult<void> copy_batch(BatchRun& run, std::vector<file_api::MoveFileItem> items,
                                const std::optional<std::string>& ondup, std::uint32_t current_batch,
                                std::uint32_t total_batches, bool names_checked_absent = false) const;
    StepResult<void> move_batch(BatchRun& run, std::vector<file_api::MoveFileItem> items,
                                const std::optional<std::string>& ondup, std::uint32_t current_batch,
                                std::uint32_t total_batches) const;
    StepResult<TaskWaitOutcome> wait_for_task(BatchRun& run, std::int64_t taskid) const;

    const std::shared_ptr<runtime::Clock>& clock() const { return parts_.clock; }

private:
    StepResult<void> run_move_or_copy(FileOperation operation, BatchRun& run,
                                      std::vector<file_api::MoveFileItem> items,
                                      const std::optional<std::string>& ondup, std::uint32_t current_batch,
                                      std::uint32_t total_batches, bool names_checked_absent) const;
    template <typename Item, typename StateOf>
    bool keep_unsettled(BatchRun& run, std::vector<Item>& items, drive_run::ResendSplit<Item>& settled,
                        StateOf state_of) const;
    StepResult<void> rename_chunk(BatchRun& run, std::vector<file_api::RenameFileItem> items, std::uint32_t chunk,
                                  std::uint32_t total_batches) const;

    Parts parts_;
};

// One conflict per task result item with error_code -8.
std::vector<FileConflict> collect_task_conflicts(const std::vector<file_api::TaskListItem>& list);


}  // namespace vextral::batch
