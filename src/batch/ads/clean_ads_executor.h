#pragma once
// Cleaning advertisement files: in chosen folders of one account (and, when
// asked, every folder below them) every file and folder whose name holds one
// of the keywords is deleted, in chunks, each chunk waited for on the drive.
// Nothing is deleted on the strength of a listing that may be incomplete, and
// nothing but what a listing showed as a child of the folder listed. A scan
// lists what a run would delete and deletes nothing, so that the user sees the
// list first; a run given that list deletes only what is on it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "batch/account_run.h"

namespace vextral::batch {

struct CleanAdsMatch {
    std::string path;
    bool is_dir = false;
};

struct CleanAdsRequest {
    std::vector<std::string> target_dirs;
    std::vector<std::string> keywords;  // blank ones are dropped before use
    bool recursive = false;
    // The matches the user confirmed, as a scan listed them. When set, the run
    // scans again and deletes only what is still found and on this list.
    std::optional<std::vector<std::string>> confirmed_paths;
};

// What a scan found: the matches (none inside another matched folder) and the
// folders it looked at.
struct CleanAdsScan {
    std::vector<CleanAdsMatch> matches;
    std::uint32_t scanned_folders = 0;
    std::uint32_t failed_folders = 0;  // could not be listed: not looked at
};

class CleanAdsExecutor {
public:
    explicit CleanAdsExecutor(ExecutorParts parts);

    // The whole run; an error only for a stop, an expired session or a folder
    // of the expansion that cannot be listed (nothing is deleted then).
    [[nodiscard]] RunResult<void> execute(const platform::Window& window, const std::string& task_id, const file_api::Account& account,
                            const CleanAdsRequest& request, const runtime::CancellationToken& token) const;

    // Lists what `execute` with `request` would delete, deleting nothing. An
    // error for a stop, an expired session or a folder of the expansion that
    // cannot be listed.
    [[nodiscard]] RunResult<CleanAdsScan> scan(const platform::Window& window, const file_api::Account& account, const CleanAdsRequest& request,
                                 const runtime::CancellationToken& token) const;

    // The matches without those inside a matched folder, in their order.
    static std::vector<CleanAdsMatch> drop_covered_matches(std::vector<CleanAdsMatch> matches);

private:
    struct Scan;
    [[nodiscard]] StepResult<std::vector<std::string>> expand_targets(AccountRun& run, const CleanAdsRequest& request) const;
    [[nodiscard]] StepResult<void> scan_folder(AccountRun& run, const std::string& dir, const std::vector<std::string>& keywords,
                                 Scan& scan) const;
    [[nodiscard]] StepResult<CleanAdsScan> find_matches(AccountRun& run, const CleanAdsRequest& request,
                                          const std::vector<std::string>& keywords) const;
    // The matches of `scan` that the user confirmed; the others are logged and
    // counted as skipped.
    std::vector<CleanAdsMatch> keep_confirmed(AccountRun& run, std::vector<CleanAdsMatch> matches,
                                              const std::vector<std::string>& confirmed) const;
    [[nodiscard]] StepResult<void> delete_chunk(AccountRun& run, const std::vector<CleanAdsMatch>& chunk) const;

    ExecutorParts parts_;
};

}  // namespace vextral::batch
