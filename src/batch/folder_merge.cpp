/*
 * Merges a folder into an existing folder of the same name, for a copy or a move, by recursion
 * over both trees. FolderMerge::merge lists target and source, lets plan_clashes sort the entries,
 * sends the plain ones in chunks, then calls itself for each folder the target also holds. Results
 * add up in a MergeTally from the deepest level upwards, and for a move that tally decides whether
 * the source may be deleted. Errors that end the run travel up as unexpected values; other
 * failures are tallied, so sibling entries still get their turn. merge_folders turns each
 * top-level tally into one entry of the run's counters.
 */
#include "batch/folder_merge.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "batch/folder_walk.h"
#include "batch/run_outcome.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"

namespace vextral::batch {
namespace {

using file_api::FileItem;
using file_api::MoveFileItem;

constexpr std::int32_t kPageSize = 1000;
// Deeper than any folder tree a user keeps; a loop of links cannot recurse forever.
constexpr std::uint32_t kDepthLimit = 100;

constexpr drive_run::CallSite kList{
    .label = "查询文件列表", .api_key = "file_list", .run_log = true, .refusal_is_answer = true};
constexpr drive_run::CallSite kCopy{.label = "复制文件", .api_key = "filemanager", .run_log = true};
constexpr drive_run::CallSite kMove{.label = "移动文件", .api_key = "filemanager", .run_log = true};
constexpr drive_run::CallSite kDelete{.label = "删除文件", .api_key = "filemanager", .run_log = true};

// "skip" maps to no option, so the request itself does not carry that policy; keeping held names
// out rests on plan_clashes having sorted them away beforehand.
std::optional<std::string> ondup_of(const std::string& conflict_action) {
    if (conflict_action == "overwrite" || conflict_action == "newcopy") return conflict_action;
    return std::nullopt;
}

// The line of a file kept out by a folder of its name, naming that folder.
std::string file_onto_folder(const MoveFileItem& item) {
    return fmt::format("{}: {}", drive_run::kFileOntoFolder, drive_run::child_path(item.dest, item.newname));
}

}  // namespace

// Each item lands in exactly one list, and the first matching branch wins: unread destination,
// merge, skip, keep out, send. Because the merge test comes before the "skip" test, a folder that
// meets a folder of its name is merged even under "skip", and the policy then applies to the
// entries inside it.
ClashPlan plan_clashes(std::vector<MoveFileItem> items, const std::string& conflict_action,
                       const std::function<const drive_run::Destination*(const std::string& dest)>& held_in,
                       const std::function<bool(const MoveFileItem&)>& is_folder) {
    using drive_run::Overwrite;
    const bool overwrite = conflict_action == "overwrite";
    ClashPlan plan;
    for (auto& item : items) {
        // Asked before a branch moves the item away: merge() answers this by looking up item.path,
        // which a moved-from item may no longer have.
        const bool folder = is_folder(item);
        const auto* held = held_in(item.dest);
        if (!held) {
            // Unread, it may hold a folder of the name, which "overwrite" would replace.
            (overwrite ? plan.unread : plan.send).push_back(std::move(item));
            continue;
        }
        // Merge and KeepOut both imply that the destination holds the name, which is why held_name
        // is dereferenced in those branches. For a merge the rewritten newname matters beyond the
        // log line, since the callers build the target path from it.
        const auto placed = drive_run::overwrite_into(*held, item.newname, folder);
        if (placed == Overwrite::Merge) {
            item.newname = *held->held_name(item.newname);  // into the folder as it is named
            plan.merge.push_back(std::move(item));
        } else if (conflict_action == "skip" && held->holds(item.newname)) {
            plan.skip.push_back(std::move(item));
        } else if (overwrite && placed == Overwrite::KeepOut) {
            item.newname = *held->held_name(item.newname);  // its line names the folder as it is named
            plan.blocked.push_back(std::move(item));
        } else {
            plan.send.push_back(std::move(item));
        }
    }
    return plan;
}

// Writes straight to the run's counters, so it suits items that count one by one. merge() tallies
// its own skipped and blocked entries instead, because there the whole folder counts as a single
// item.
void book_kept_out(AccountRun& run, const ClashPlan& plan) {
    for (const auto& item : plan.skip) {
        ++run.counters.skipped;
        run.reporter.info(fmt::format("跳过已存在: {}", item.newname), item.path);
    }
    for (const auto& item : plan.blocked) {
        ++run.counters.skipped;
        run.reporter.warning(file_onto_folder(item), item.path);
    }
    for (const auto& item : plan.unread) {
        ++run.counters.errors;
        run.reporter.error(fmt::format("无法读取目标目录 {}，为免覆盖同名文件夹未提交: {}", item.dest, item.path),
                         item.path);
    }
}

MergeTally& MergeTally::operator+=(const MergeTally& other) {
    done += other.done;
    skipped += other.skipped;
    failed += other.failed;
    unconfirmed += other.unconfirmed;
    // Sticky on purpose: one sub-folder that had to stay makes each folder above it stay as well,
    // since none of them can be empty.
    source_kept = source_kept || other.source_kept;
    return *this;
}

FolderMerge::FolderMerge(AccountRun& run, FolderMergeOptions options) : run_(run), options_(std::move(options)) {}

// Depth starts at 0 and the check is "greater than", so levels 0 to 100 are merged and level 101
// is tallied as one failure. That failure also keeps the source folders above it in place during a
// move.
StepResult<MergeTally> FolderMerge::merge(const std::string& source, const std::string& target, std::uint32_t depth) {
    MergeTally tally;
    if (depth > kDepthLimit) {
        run_.reporter.error(fmt::format("合并层级超过 {} 层，未合并: {}", kDepthLimit, source), source);
        tally.failed = 1;
        return tally;
    }
    run_.reporter.info(fmt::format("目标目录已有同名文件夹，合并: {} → {}", source, target), source);
    // Under "overwrite" the target decides what may be sent into it: read whole.
    const auto reading = drive_run::reading_for(options_.conflict_action == "overwrite");
    auto target_listing = list_walked_folder(run_, target, kPageSize, kList, reading);
    // If the target could not be listed, its error is passed on as the source's result and the
    // source is not read, so the one check below covers both listings.
    auto source_listing = target_listing ? list_source(source) : target_listing;
    if (!source_listing) {
        if (source_listing.error().ends_run()) return std::unexpected(std::move(source_listing.error()));
        run_.reporter.error(fmt::format("合并失败: {}", source_listing.error().message), source);
        tally.failed = 1;
        return tally;
    }
    const drive_run::Destination held(*target_listing);
    std::vector<MoveFileItem> items;
    std::set<std::string> folders;
    for (const auto& entry : *source_listing) {
        if (!is_listed_child(source, entry)) {
            log_stray_entry(run_, entry);
            // Counting the stray entry as failed also protects a move: the source then has
            // something left in it and is not considered for deletion.
            ++tally.failed;
            continue;
        }
        items.push_back({entry.path, target, entry.server_filename, std::nullopt});
        // MoveFileItem carries no folder flag here, so the paths of the folders are remembered for
        // the is_folder callback below.
        if (entry.isdir == 1) folders.insert(entry.path);
    }
    // The items share one destination that has already been read, so held_in never answers nullptr
    // and plan.unread stays empty; that is why only the other four lists are handled below.
    auto plan = plan_clashes(
        std::move(items), options_.conflict_action, [&](const std::string&) { return &held; },
        [&](const MoveFileItem& item) { return folders.contains(item.path); });
    for (const auto& item : plan.skip) {
        ++tally.skipped;
        run_.reporter.info(fmt::format("跳过已存在: {}", item.newname), item.path);
    }
    for (const auto& item : plan.blocked) {
        ++tally.skipped;
        run_.reporter.warning(file_onto_folder(item), item.path);
    }
    // An error from send is one that ends the run, so the sub-folders are not started after it.
    // Ordinary failures are already in the tally by now and let the merge go on.
    if (auto sent = send(std::move(plan.send), held, tally); !sent) return std::unexpected(sent.error());
    for (const auto& item : plan.merge) {
        // item.newname is by now the target's own spelling of the name, so the recursion enters
        // the folder that is there.
        auto merged = merge(item.path, drive_run::child_path(target, item.newname), depth + 1);
        if (!merged) return merged;
        tally += *merged;
    }
    if (!options_.move) return tally;
    // The tally already includes the sub-folders, so one leftover at any depth keeps this folder.
    // With 9 entries moved and 1 skipped, skipped > 0 sets source_kept and the delete is not
    // attempted. Unconfirmed entries count as leftovers too, since they may still be in the
    // source.
    if (tally.failed > 0 || tally.unconfirmed > 0 || tally.skipped > 0 || tally.source_kept) {
        tally.source_kept = true;
        run_.reporter.info(fmt::format("源文件夹中仍有未移动的项，已保留: {}", source), source);
        return tally;
    }
    if (auto removed = remove_emptied_source(source, tally); !removed) return std::unexpected(removed.error());
    return tally;
}

// Only successful listings are kept, so a folder that failed to list is read again for the next
// target. Reuse is sound only while the sources stay unchanged, as in a copy; a move would find
// entries listed that have already left.
StepResult<std::vector<FileItem>> FolderMerge::list_source(const std::string& source) {
    auto* kept = options_.read_sources;
    if (kept) {
        if (auto it = kept->find(source); it != kept->end()) return it->second;
    }
    auto listing = list_walked_folder(run_, source, kPageSize, kList);
    if (listing && kept) kept->emplace(source, *listing);
    return listing;
}

StepResult<void> FolderMerge::send(std::vector<MoveFileItem> items, const drive_run::Destination& held,
                                   MergeTally& tally) {
    // The floor of 1 matters: with a batch size of 0 the loop below would not advance. With 250
    // items and a size of 100 the chunks hold 100, 100 and 50.
    const auto batch_size = std::max<std::size_t>(1, run_.config.batch_size);
    for (std::size_t begin = 0; begin < items.size(); begin += batch_size) {
        auto end = std::min(items.size(), begin + batch_size);
        std::vector<MoveFileItem> chunk(items.begin() + static_cast<std::ptrdiff_t>(begin),
                                        items.begin() + static_cast<std::ptrdiff_t>(end));
        // Only an error that ends the run stops the loop; a chunk that merely failed is in the
        // tally and the next one is still sent.
        if (auto sent = send_chunk(std::move(chunk), held, tally); !sent) return sent;
    }
    return {};
}

// Takes the items by value because before_resend shrinks the list between attempts, and the write
// lambda, which captures it by reference, then submits only what remains.
StepResult<void> FolderMerge::send_chunk(std::vector<MoveFileItem> items, const drive_run::Destination& held,
                                         MergeTally& tally) {
    const bool move = options_.move;
    const auto ondup = ondup_of(options_.conflict_action);
    const auto& site = move ? kMove : kCopy;
    // What a lost submission did shows as for any copy or move: a copy under
    // a name the target did not hold, a move by its source gone. With
    // "overwrite" a copy sent again does no harm: no folder is among the
    // names it meets.
    auto before_resend = [&] {
        if (!move && ondup == "overwrite") return true;
        auto split = drive_run::split_after_lost_answer(
            items, [&](const std::string& dir) { return drive_run::folder_names(run_.drive, kList, dir, kPageSize); },
            [&](drive_run::ListedFolders& listed, const MoveFileItem& item) {
                if (move) return drive_run::state_by_source(listed.names(drive_run::folder_of(item.path)), std::string(drive_run::last_name(item.path)));
                // The last argument tells whether the name was free when the target was read. If
                // it was already held, finding it there now does not prove that this copy arrived.
                return drive_run::state_by_new_name(listed.names(item.dest), item.newname,
                                                    !held.holds(item.newname));
            });
        // After a stop the split is not booked and nothing is sent again.
        if (run_.stopped()) return false;
        tally.done += static_cast<std::uint32_t>(split.done.size());
        for (const auto& item : split.unsure) {
            ++tally.unconfirmed;
            run_.reporter.warning(drive_run::unconfirmed_item_line(item.path), item.path);
        }
        items = std::move(split.resend);
        return !items.empty();
    };
    auto answer = run_.drive.write(
        site,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return move ? client.move_files(a, items, ondup)
                        : client.copy_files(a, items, ondup);
        },
        before_resend);
    // Counted after the write, because before_resend may have booked part of the chunk already. If
    // 10 items were sent and the check finds 6 done, 1 unsure and 3 to resend, the tally gains 6
    // done and 1 unconfirmed there, and count is 3.
    const auto count = static_cast<std::uint32_t>(items.size());
    if (!answer) {
        auto& failure = answer.error();
        if (failure.ends_run()) return std::unexpected(std::move(failure));
        // Booked apart: the run counts a merged folder as one item, by its tally.
        run_frame::BatchCounters booked;
        book_failed_submission(run_.reporter, booked, failure, items,
                               fmt::format("合并时{}失败: {}", site.label, failure.message));
        tally.unconfirmed += booked.unconfirmed;
        tally.failed += booked.errors;
        // A full drive takes every later write with it: the run ends here.
        if (failure.drive_full()) return std::unexpected(std::move(failure));
        return {};
    }
    if (!*answer) return {};  // the check found everything done
    // The task's outcome holds for the whole remaining chunk: all of count goes to done or all of
    // it to failed, with no split by item.
    auto finished = finish_accepted_chunk(run_, (*answer)->taskid, 0, [&](const std::string& why) {
        return fmt::format("合并时{}任务失败: {}", site.label, why);
    });
    if (!finished) return std::unexpected(std::move(finished.error()));
    (*finished ? tally.done : tally.failed) += count;
    return {};
}

// Called only when the tally shows nothing failed, unconfirmed, skipped or kept. Leaving the
// folder in place because it is not seen empty is no failure; a delete that goes wrong is, and it
// then keeps the parent folders too.
StepResult<void> FolderMerge::remove_emptied_source(const std::string& source, MergeTally& tally) {
    // Read again: only a folder seen empty goes, whatever arrived in it meanwhile.
    auto left = list_walked_folder(run_, source, kPageSize, kList);
    if (!left || !left->empty()) {
        if (!left && left.error().ends_run()) return std::unexpected(std::move(left.error()));
        tally.source_kept = true;
        run_.reporter.info(fmt::format("源文件夹未能确认已清空，已保留: {}", source), source);
        return {};
    }
    // The delete is repeated only if the parent folder can be read and still lists the name. An
    // unreadable parent answers false, so nothing is deleted on a guess.
    auto before_resend = [&] {
        auto names = drive_run::folder_names(run_.drive, kList, drive_run::folder_of(source), kPageSize);
        return names && names->contains(std::string(drive_run::last_name(source)));
    };
    auto answer = run_.drive.write(
        kDelete,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.delete_files(a, {source});
        },
        before_resend);
    auto failed = [&](const std::string& why) {
        tally.source_kept = true;
        ++tally.failed;
        run_.reporter.error(fmt::format("删除已移空的源文件夹失败: {} - {}", source, why), source);
    };
    if (!answer) {
        if (answer.error().ends_run()) return std::unexpected(std::move(answer.error()));
        failed(answer.error().message);
        return {};
    }
    if (*answer) {
        auto finished = finish_accepted_chunk(run_, (**answer).taskid, 0, [&](const std::string& text) {
            return fmt::format("删除已移空的源文件夹失败: {} - {}", source, text);
        });
        if (!finished) return std::unexpected(std::move(finished.error()));
        if (!*finished) {
            tally.source_kept = true;
            ++tally.failed;
            return {};
        }
    }
    run_.reporter.info(fmt::format("已删除移空的源文件夹: {}", source), source);
    return {};
}

// The worst outcome decides, in the order failed, unconfirmed, all skipped, success. 5 done and 2
// skipped is a success, 0 done and 2 skipped is a skip, and 5 done with 1 failed is an error. An
// empty source folder, with all counts at 0, ends as a success.
void FolderMerge::book(AccountRun& run, const MoveFileItem& item, const MergeTally& tally, bool move) {
    const auto target = drive_run::child_path(item.dest, item.newname);
    if (tally.failed > 0) {
        ++run.counters.errors;
        run.reporter.error(fmt::format("合并未全部完成: {} → {}（完成 {}，失败 {}，跳过 {}）", item.path, target,
                                              tally.done, tally.failed, tally.skipped),
                         item.path);
    } else if (tally.unconfirmed > 0) {
        ++run.counters.unconfirmed;
        run.reporter.warning(fmt::format("合并未能全部确认: {} → {}（完成 {}，未确认 {}，跳过 {}）", item.path, target,
                                         tally.done, tally.unconfirmed, tally.skipped),
                             item.path);
    } else if (tally.done == 0 && tally.skipped > 0) {
        ++run.counters.skipped;
        run.reporter.info(fmt::format("同名文件夹中已有全部项，跳过: {} → {}（跳过 {}）", item.path, target,
                                             tally.skipped),
                         item.path);
    } else {
        ++run.counters.success;
        run.reporter.success(fmt::format("{} → {}（已合并到同名文件夹: 完成 {}，跳过 {}{}）", item.path, item.dest,
                                                tally.done, tally.skipped,
                                                move && tally.source_kept ? "，源文件夹已保留" : ""),
                         item.path);
    }
}

StepResult<void> merge_folders(AccountRun& run, const std::vector<MoveFileItem>& merges,
                               const FolderMergeOptions& options, std::uint32_t current_batch,
                               std::uint32_t total_batches) {
    FolderMerge merge(run, options);
    for (const auto& item : merges) {
        auto tally = merge.merge(item.path, drive_run::child_path(item.dest, item.newname));
        if (!tally) {
            // The item that ended the run does not reach book(), so it is counted as one error
            // here. A stop by the user is not an error and leaves the counters as they are.
            if (!tally.error().cancelled()) ++run.counters.errors;
            return std::unexpected(std::move(tally.error()));
        }
        FolderMerge::book(run, item, *tally, options.move);
        run.emit_progress(current_batch, total_batches);
    }
    return {};
}

}  // namespace vextral::batch
