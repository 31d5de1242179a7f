#pragma once
// Bulk sharing: one share link, with its own password, for every file and
// folder found in chosen folders of one account. A run first collects the
// items, then shares them one by one with a pause between, and reports every
// result to the interface as it comes.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/account_run.h"

namespace vextral::batch {

// One result as the share tab receives it.
struct BatchShareItemResult {
    std::string path;
    std::string link;    // empty on error
    std::string pwd;     // also on error
    std::string status;  // "success", "error", or "unconfirmed" (its answer was lost and no record shows it)
    std::optional<std::string> error;
};
// {"path", "link", "pwd", "status", "error"} in this order; error null on success.
nlohmann::ordered_json batch_share_item_json(const BatchShareItemResult& result);

struct BatchShareRequest {
    std::vector<std::string> target_dirs;
    bool recursive_dirs = false;   // share the folders below the first level
    bool recursive_files = false;  // share the files below the first level
    std::int32_t share_period = 0;  // days; 0 for a share without end
    std::string share_pwd;          // empty: a new random password per item
};

class BatchShareExecutor {
public:
    explicit BatchShareExecutor(ExecutorParts parts);

    // The whole run; an error only for a stop, an expired session or a folder
    // that cannot be listed (nothing is shared then).
    [[nodiscard]] RunResult<void> execute(const platform::Window& window, const std::string& task_id, const file_api::Account& account,
                            const BatchShareRequest& request, const runtime::CancellationToken& token) const;

    // Appends the items of `dir` and, as the switches say, of every folder below
    // it: depth first, newest first, each item once (by fs_id, over the run).
    StepResult<void> scan_dir(AccountRun& run, const std::string& dir, const BatchShareRequest& request,
                              std::vector<file_api::FileItem>& items, std::unordered_set<std::int64_t>& seen) const;

    // "batch-share-result-{}" with the result.
    static void emit_share_result(const AccountRun& run, const BatchShareItemResult& result);

private:
    // Shares one item; fails only when the run ends here (a stop or an expired session).
    StepResult<void> share_item(AccountRun& run, const file_api::FileItem& item, const BatchShareRequest& request) const;

    ExecutorParts parts_;
    std::string base_url_;  // of links the drive answers with a short url only
};

}  // namespace vextral::batch
