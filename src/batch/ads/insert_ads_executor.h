#pragma once
// Inserting advertisement files: chosen files or folders of one account are
// copied into many folders of it (and, when asked, every folder below them),
// leaving out folders whose name holds a keyword, in chunks, each chunk
// waited for on the drive. A target folder is filled once however often it
// is reached.

#include <string>
#include <unordered_set>
#include <vector>

#include "batch/account_run.h"

namespace vextral::batch {

struct InsertAdsRequest {
    std::vector<std::string> source_paths;
    std::vector<std::string> target_dirs;
    bool recursive = false;
    std::vector<std::string> keywords;  // folder-name keywords; blank ones are dropped before use
    std::string conflict_action;        // "skip", "overwrite", "newcopy"; any other sends no option
};

class InsertAdsExecutor {
public:
    explicit InsertAdsExecutor(ExecutorParts parts);

    // The whole run; an error only for a stop, an expired session, no source
    // found, a folder of the expansion that cannot be listed, or a full drive.
    [[nodiscard]] RunResult<void> execute(const platform::Window& window, const std::string& task_id, const file_api::Account& account,
                            const InsertAdsRequest& request, const runtime::CancellationToken& token) const;

    // The keywords `name` contains, in keyword order, joined with ", ".
    static std::string matched_keywords(const std::string& name, const std::vector<std::string>& keywords);

private:
    [[nodiscard]] StepResult<std::vector<file_api::FileItem>> collect_ads(AccountRun& run, const InsertAdsRequest& request) const;
    [[nodiscard]] StepResult<std::vector<std::string>> expand_targets(AccountRun& run, const InsertAdsRequest& request,
                                                        const std::vector<std::string>& keywords) const;
    // Fills one folder with its chunks.
    [[nodiscard]] StepResult<void> insert_into(AccountRun& run, const std::string& folder, std::vector<file_api::FileItem> ads,
                                 const InsertAdsRequest& request, std::uint32_t position, std::uint32_t folders) const;
    // `absent`: names the folder was seen without just before, so that a copy
    // whose answer was lost can be told done by its name.
    [[nodiscard]] StepResult<void> copy_chunk(AccountRun& run, const std::string& folder, std::vector<file_api::MoveFileItem> items,
                                const std::optional<std::string>& ondup,
                                const std::unordered_set<std::string>& absent) const;

    ExecutorParts parts_;
};

}  // namespace vextral::batch
