#pragma once
// Copying or moving a folder into a folder that already holds a folder of its
// name. Sent whole with "overwrite", the drive would replace the folder there,
// and everything only the target held would be lost; so such a folder is
// merged instead: its entries go into the folder of its name one level down,
// files by the conflict policy, sub-folders of a name the target also holds
// merged the same way. Nothing only the target holds is touched, and a moved
// folder leaves its source only once it is empty. Every destination a merge
// sends into is read whole first and judged by the overwrite rule
// (drive_run/overwrite_rule.h).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "batch/account_run.h"
#include "drive_run/overwrite_rule.h"
#include "file_api/file_manager_records.h"
#include "file_api/file_records.h"

namespace vextral::batch {

// The items of one request sorted against what their destinations hold.
struct ClashPlan {
    std::vector<file_api::MoveFileItem> send;     // to the drive as they are
    std::vector<file_api::MoveFileItem> merge;    // folders onto a folder of their name, named as it is
    std::vector<file_api::MoveFileItem> skip;     // "skip": the destination holds their name
    std::vector<file_api::MoveFileItem> blocked;  // "overwrite": a file onto a folder of its name, named as it is
    // Items sent with "overwrite" into a destination that could not be read
    // whole: it may hold a folder of the name, which the drive would replace.
    std::vector<file_api::MoveFileItem> unread;
};

// `held_in(dest)` answers what a destination holds, read whole, or nullptr
// when it could not be read; `is_folder(item)` whether an item is a folder.
// With "skip" an item is kept out of `send` only when its destination was read.
ClashPlan plan_clashes(std::vector<file_api::MoveFileItem> items, const std::string& conflict_action,
                       const std::function<const drive_run::Destination*(const std::string& dest)>& held_in,
                       const std::function<bool(const file_api::MoveFileItem&)>& is_folder);

// Books the items a plan keeps from the drive: "skip" and a file onto a
// folder as skipped, an unread destination as an error, each with its line.
void book_kept_out(AccountRun& run, const ClashPlan& plan);

// The source folders a copy's merges have read. A copy leaves its sources as
// they were, so a folder merged into several targets is read once.
using ReadSources = std::map<std::string, std::vector<file_api::FileItem>>;

struct FolderMergeOptions {
    bool move = false;             // the entries leave the source; the emptied source goes too
    std::string conflict_action;   // "overwrite", "skip", "newcopy"; any other sends no option
    ReadSources* read_sources = nullptr;  // a copy's: source listings kept for its other targets
};

// What merging one folder did, counted over the entries below it.
struct MergeTally {
    std::uint32_t done = 0;     // entries copied or moved
    std::uint32_t skipped = 0;  // entries left where they were: the policy kept them out
    std::uint32_t failed = 0;   // entries not done
    std::uint32_t unconfirmed = 0;  // entries sent whose answer was lost: maybe done, maybe not
    bool source_kept = false;   // a moved folder that still holds entries stays

    MergeTally& operator+=(const MergeTally& other);
};

class FolderMerge {
public:
    FolderMerge(AccountRun& run, FolderMergeOptions options);

    // Merges the folder `source` into the folder `target`, which already
    // exists. Fails only with what ends the run: a stop, an expired session,
    // a full drive ("网盘空间不足，任务已终止").
    [[nodiscard]] StepResult<MergeTally> merge(const std::string& source, const std::string& target,
                                               std::uint32_t depth = 0);

    // Books one folder item that was merged: one success, skipped or error
    // of the run's counters, with a line that says what the merge did.
    static void book(AccountRun& run, const file_api::MoveFileItem& item, const MergeTally& tally, bool move);

private:
    StepResult<std::vector<file_api::FileItem>> list_source(const std::string& source);
    StepResult<void> send(std::vector<file_api::MoveFileItem> items, const drive_run::Destination& held,
                          MergeTally& tally);
    StepResult<void> send_chunk(std::vector<file_api::MoveFileItem> items, const drive_run::Destination& held,
                                MergeTally& tally);
    StepResult<void> remove_emptied_source(const std::string& source, MergeTally& tally);

    AccountRun& run_;
    FolderMergeOptions options_;
};

// Merges each folder of `merges` into the folder of its name, booking each as
// one item and reporting progress at (`current_batch`, `total_batches`).
// Fails only with what ends the run.
[[nodiscard]] StepResult<void> merge_folders(AccountRun& run, const std::vector<file_api::MoveFileItem>& merges,
                                             const FolderMergeOptions& options, std::uint32_t current_batch,
                                             std::uint32_t total_batches);

}  // namespace vextral::batch
