#pragma once
// Cleaning advertisement files: in chosen folders of one account (and, when
// asked, every folder below them) every file and folder whose name holds one
// of the keywords is deleted, in chunks, each chunk waited for on the drive.
// Nothing is deleted on the strength of a listing that may be incomplete, and
// nothing but what a listing showed as a child of the folder listed.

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
};

class CleanAdsExecutor {
public:
    explicit CleanAdsExecutor(ExecutorParts parts);

    // The whole run; an error only for a stop, an expired session or a folder
    // of the expansion that cannot be listed (nothing is deleted then).
    RunResult<void> execute(const platform::Window& window, const std::string& task_id, const DriveAccount& account,
                            const CleanAdsRequest& request, const runtime::CancellationToken& token) const;

    // Appends every folder below `folder` to `scan_dirs`, each before its own
    // sub-folders, newest first; a folder already in `seen` is named and left out.
    StepResult<void> list_subdirs(AccountRun& run, const std::string& folder, std::vector<std::string>& scan_dirs,
                                  std::unordered_set<std::string>& seen) const;

    // The matches without those inside a matched folder, in their order.
    static std::vector<CleanAdsMatch> drop_covered_matches(std::vector<CleanAdsMatch> matches);

private:
    struct Scan;
    StepResult<std::vector<std::string>> expand_targets(AccountRun& run, const CleanAdsRequest& request) const;
    StepResult<void> scan_folder(AccountRun& run, const std::string& dir, const std::vector<std::string>& keywords,
                                 Scan& scan) const;
    StepResult<void> delete_chunk(AccountRun& run, const std::vector<CleanAdsMatch>& chunk) const;

    ExecutorParts parts_;
};

}  // namespace vextral::batch
