/*
 * Saves one level of a share into a drive folder and goes down into sub-folders where a single
 * request will not do. transfer_recursive reads the save folder first, then sends the level in one
 * request or, where names meet folders already there, through transfer_merging. The answer steers
 * the rest: a refusal over taken names resends what is left, and the file-count limit splits the
 * level into sub-folders and file batches. Both merging and splitting list a sub-folder and come
 * back to transfer_recursive one level deeper. The steps share the TransferRun, whose tally
 * gathers saved and skipped entries across levels and whose stop is checked between requests.
 */
#include "batch/transfer/transfer_recursive.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "batch/folder_merge.h"
#include "batch/transfer/call_sites.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/overwrite_rule.h"
#include "file_api/errno_message.h"
#include "file_api/transfer_answer.h"

namespace vextral::batch {
namespace {

// Counted from the level the first caller starts at: depth 100 is still transferred, 101 is
// refused.
constexpr std::uint32_t kDepthLimit = 100;
constexpr std::int32_t kSaveFolderPageSize = 1000;

using file_api::BaiduShareFileItem;
using file_api::BaiduShareTransferResponse;
using namespace transfer_sites;

// What a step returns once the run is stopped. Callers test run.stopped() after a step and before
// they log or count its failure, so a stop does not show up as a failed entry.
std::unexpected<RunFailure> stop() { return std::unexpected(RunFailure::stop()); }

// Kept apart from plain failures because the entries may have arrived although the answer was
// lost; execute counts the two separately.
bool is_unconfirmed(const RunFailure& failure) { return failure.kind == RunFailure::Kind::Unconfirmed; }

// The tail of the success line: for two saved entries " -> /a/x, /a/y", and nothing when the
// answer lists none.
std::string saved_suffix(const BaiduShareTransferResponse& answer) {
    if (!answer.extra || answer.extra->list.empty()) return {};
    std::vector<std::string> to;
    for (const auto& item : answer.extra->list) to.push_back(item.to);
    return fmt::format(" -> {}", fmt::join(to, ", "));
}

// "//A/B" becomes "A/B". The listing path puts its own slash before the result, so a leading one
// here would be doubled.
std::string without_leading_slashes(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return std::string(path);
}

// True when the save folder holds a folder of the entry's name.
bool holds_folder(const drive_run::Destination& held, const BaiduShareFileItem& item) {
    return held.holds_folder(item.server_filename);
}

// The end of a step made of parts: a failure when any part failed; when the
// others went through and some are only unconfirmed, an unconfirmed one.
TransferResult<void> parts_result(std::string_view step, std::uint32_t succeeded, std::uint32_t failed,
                                  std::uint32_t unconfirmed) {
    // Failures outrank unconfirmed parts: 3 succeeded, 1 failed and 2 unconfirmed end as a plain
    // failure naming 3 and 1. With no failure the same 2 end as Unconfirmed, a kind the caller can
    // still tell apart.
    if (failed != 0) {
        return std::unexpected(RunFailure::because(fmt::format("{}部分失败: 成功 {}, 失败 {}", step, succeeded, failed)));
    }
    if (unconfirmed != 0) {
        return std::unexpected(RunFailure{RunFailure::Kind::Unconfirmed,
                                          fmt::format("{}部分未确认: 成功 {}, 未确认 {}", step, succeeded, unconfirmed)});
    }
    return {};
}

// Where one level of a recursive transfer saves, and where it lies in the share.
struct Place {
    // The order of these members matters: places are built from brace lists and taken apart by a
    // structured binding, both by position.
    std::string save_path;
    std::uint32_t depth = 0;
    // Empty at the share's top level. Below it, the fs_id of the top-level folder this level
    // descends from, handed down unchanged because each deeper listing path starts with it.
    std::optional<std::int64_t> top_dir_fs_id;
    // The path inside the share, such as "A/B"; empty at the share's top level.
    std::string share_dir;
};

// The steps call each other level by level.
TransferResult<void> transfer_whole(TransferRun& run, const BaiduTransferTargetAccount& account,
                                    const ShareContext& share, const std::vector<std::int64_t>& fs_ids,
                                    const std::vector<BaiduShareFileItem>& items, const std::string& surl,
                                    const Place& place, const drive_run::FolderNames* held_before);
TransferResult<bool> transfer_merging(TransferRun& run, const BaiduTransferTargetAccount& account,
                                      const ShareContext& share, const std::vector<std::int64_t>& fs_ids,
                                      const std::vector<BaiduShareFileItem>& items, const std::string& surl,
                                      const Place& place, const drive_run::Destination& held);
TransferResult<void> transfer_split(TransferRun& run, const BaiduTransferTargetAccount& account,
                                    const ShareContext& share, const std::vector<BaiduShareFileItem>& items,
                                    const std::string& save_path, const std::string& surl, std::uint32_t depth,
                                    std::optional<std::int64_t> top_dir_fs_id, const std::string& share_dir,
                                    std::int64_t limit);
TransferResult<void> skip_conflicts(TransferRun& run, const BaiduTransferTargetAccount& account,
                                    const ShareContext& share, const std::vector<BaiduShareFileItem>& items,
                                    const std::string& surl, const Place& place,
                                    const BaiduShareTransferResponse& answer);

// What the save folder holds, read whole; a folder that is not there holds nothing.
TransferResult<drive_run::Destination> save_folder_entries(TransferRun& run, const BaiduTransferTargetAccount& account,
                                                           const std::string& save_path) {
    auto held = drive_run::read_destination(run.drive(account), kReadSaveFolder, save_path, kSaveFolderPageSize);
    if (held) return std::move(*held);
    // With nothing held, no name can meet a folder, so the level goes out as one plain transfer.
    // Any other read error is passed on, since the caller must not send without knowing what is
    // there.
    if (drive_run::is_missing_folder(held.error())) return drive_run::Destination{};
    return std::unexpected(RunFailure::of(run.meet(held.error())));
}

// Every entry of a share's sub-folder, page after page; neither paced nor retried.
TransferResult<std::vector<BaiduShareFileItem>> list_share_folder(
    TransferRun& run, const BaiduTransferTargetAccount& account, const ShareContext& share, const std::string& surl,
    const std::string& dir) {
    auto listed = drive_run::list_share(run.drive(account), kShareFolderList, share.sekey, surl,
                                        drive_run::ShareFolder{dir, share.share_id, share.uk});
    if (!listed) {
        auto failure = RunFailure::of(run.meet(listed.error()));
        // Only the message is replaced, to name the folder; the kind of failure stays as the run
        // judged it.
        failure.message = fmt::format("列出子目录失败: dir={}, {}", dir, listed.error().message);
        return std::unexpected(std::move(failure));
    }
    return std::move(listed->list);
}

// One create request for the full path; the caller does not look at the result.
TransferResult<void> ensure_dir(TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& path) {
    // The last argument decides whether a create whose answer was lost may be sent again. It is a
    // plain yes, with no look at the drive first, unlike a transfer, where a repeat could save
    // entries twice.
    auto created = run.drive(account).write(
        kCreateFolder,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.create_folder(a, path);
        },
        [] { return true; });
    if (!created) return std::unexpected(RunFailure::of(run.meet(created.error())));
    run.reporter.info(fmt::format("创建目录: {}", path));
    return {};
}

// The contents of the share's `folder` (an entry of the level at `place`)
// saved into `target`; false when the folder is empty.
TransferResult<bool> transfer_folder_contents(
    TransferRun& run, const BaiduTransferTargetAccount& account, const ShareContext& share,
    const BaiduShareFileItem& folder, const std::string& target, const std::string& surl, const Place& place) {
    const auto& name = folder.server_filename;
    // Grows the share path by one name per level. In a share of uk 11, top-level folder A with
    // fs_id 7 is listed as "/sharelink11-7/A"; its sub-folder B has share path "A/B" and is listed
    // as "/sharelink11-7/A/B", still with 7.
    auto share_path = place.share_dir.empty() ? name : fmt::format("{}/{}", place.share_dir, name);
    // At the share's top level the folder itself is the top, so its own fs_id is taken, or 0 when
    // that does not read as an integer.
    auto top = place.top_dir_fs_id ? *place.top_dir_fs_id : read_fs_id(folder.fs_id).value_or(0);
    auto listing_path = fmt::format("/sharelink{}-{}/{}", share.uk, top, without_leading_slashes(share_path));
    auto listed = list_share_folder(run, account, share, surl, listing_path);
    if (!listed) {
        if (run.stopped()) return stop();
        run.reporter.error(fmt::format("列出子目录失败: {}, error={}", name, listed.error().message));
        return std::unexpected(listed.error());
    }
    // A request is made of ids, but the listing goes along whole: names are needed to find folders
    // to merge with, and isdir to split the level.
    std::vector<std::int64_t> ids;
    for (const auto& entry : *listed) {
        if (auto id = read_fs_id(entry.fs_id)) ids.push_back(*id);
    }
    if (ids.empty()) {
        run.reporter.warning(fmt::format("子目录 '{}' 为空，跳过", name));
        return false;
    }
    // The contents are treated as a level of their own, so the target is read before anything is
    // sent, and sub-folders that meet folders there are merged in turn. The share path and top id
    // go along for the next listing.
    auto saved = transfer_recursive(run, account, share, ids, *listed, target, surl, place.depth + 1, top, share_path);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return true;
}

// The entries in one transfer, split when the drive's file limit asks.
// `held_before`: the names the save folder held just before, when it was read.
TransferResult<void> transfer_whole(TransferRun& run, const BaiduTransferTargetAccount& account,
                                                           const ShareContext& share,
                                                           const std::vector<std::int64_t>& fs_ids,
                                                           const std::vector<BaiduShareFileItem>& items,
                                                           const std::string& surl, const Place& place,
                                                           const drive_run::FolderNames* held_before) {
    // Binds by position, so the names must follow the member order of Place.
    const auto& [save_path, depth, top_dir_fs_id, share_dir] = place;
    auto whole = transfer_and_wait(run, account, share.sekey, fs_ids, save_path, surl, share.share_id, share.uk,
                                   entry_names(items), held_before);
    if (!whole) {
        if (run.stopped()) return stop();
        // A lost answer is a warning rather than an error, because the entries may be in the
        // folder; the failure returned below keeps that kind for the counts.
        if (whole.error().unconfirmed()) {
            run.reporter.warning(
                drive_run::unconfirmed_item_line(fmt::format("转存 {} -> {} ({})", surl, account.username, save_path)),
                save_path);
        } else {
            run.reporter.error(
                fmt::format("转存请求失败: {} -> {}, error={}", surl, account.username, whole.error().message), save_path);
        }
        return std::unexpected(RunFailure::of(whole.error()));
    }
    // By now the drive task, if one was started, has been waited for, so these entries can be
    // counted as saved.
    if (whole->errno_code == 0) {
        run.tally.saved += fs_ids.size();
        run.reporter.success(
                fmt::format("转存成功: {} -> {}{} ({} 项)", surl, account.username, saved_suffix(*whole), fs_ids.size()),
                save_path);
        return {};
    }
    // Taken names are judged before the limit. A limit answer does not count as a conflict
    // refusal, so it passes this line and reaches the split below.
    if (is_conflict_refusal(*whole)) return skip_conflicts(run, account, share, items, surl, place, *whole);
    if (!is_transfer_limit_error(*whole)) {
        auto reason = whole->show_msg.empty() ? fmt::format("errno={}", whole->errno_code) : whole->show_msg;
        run.reporter.error(fmt::format("转存失败: {} -> {}, {}", surl, account.username, reason), save_path);
        return std::unexpected(RunFailure::because(fmt::format("转存失败: {}", reason)));
    }
    // At least 1, as transfer_file_limit turns smaller values into 500; transfer_split divides by
    // it.
    auto limit = transfer_file_limit(*whole);
    run.reporter.warning(fmt::format("检测到文件数超限 ({} 项, 限制={})，自动分批处理: save_path={}", fs_ids.size(), limit,
                                   save_path));
    // Splitting works from the items, not from fs_ids, because it must tell folders from files and
    // needs their names.
    return transfer_split(run, account, share, items, save_path, surl, depth, top_dir_fs_id, share_dir, limit);
}

// Entries of which some meet a folder of their name in the save folder:
// such a folder is merged, its contents saved into the folder there; a file
// is kept out, never saved over it. False when nothing was left to send.
TransferResult<bool> transfer_merging(
    TransferRun& run, const BaiduTransferTargetAccount& account, const ShareContext& share,
    const std::vector<std::int64_t>& fs_ids, const std::vector<BaiduShareFileItem>& items, const std::string& surl,
    const Place& place, const drive_run::Destination& held) {
    std::uint32_t succeeded = 0;
    std::uint32_t failed = 0;
    std::uint32_t unconfirmed = 0;
    // Counts a failed part without ending the step: the other parts are still tried, and
    // parts_result sums up at the end.
    auto count_failure = [&](const RunFailure& failure) { ++(is_unconfirmed(failure) ? unconfirmed : failed); };
    // Pointers into the caller's items, which outlive this call. The entries in rest are copied
    // because transfer_whole takes a vector of items.
    std::vector<const BaiduShareFileItem*> merges;
    std::vector<BaiduShareFileItem> rest;
    // Ids that must not be in the plain request. With fs_ids 1, 2, 3 and a held folder named like
    // entry 2, left_out is {2} and rest_ids is 1, 3; entry 2 is merged if it is a folder and
    // dropped with a warning if it is a file.
    std::set<std::int64_t> left_out;
    for (const auto& item : items) {
        if (!holds_folder(held, item)) {
            rest.push_back(item);
            continue;
        }
        if (auto id = read_fs_id(item.fs_id)) left_out.insert(*id);
        if (item.isdir == "1") {
            merges.push_back(&item);
        } else {
            // Dereferenced without a check: this point is reached only for items that passed
            // holds_folder.
            auto path = drive_run::child_path(place.save_path, *held.held_name(item.server_filename));
            run.reporter.warning(fmt::format("{}: {}", drive_run::kFileOntoFolder, path), path);
        }
    }
    std::vector<std::int64_t> rest_ids;
    std::copy_if(fs_ids.begin(), fs_ids.end(), std::back_inserter(rest_ids),
                 [&](std::int64_t id) { return !left_out.contains(id); });
    // Reached when all that could be sent were files kept out. That is no failure: execute counts
    // a false as skipped.
    if (rest_ids.empty() && merges.empty()) return false;
    if (!rest_ids.empty()) {
        // A named local because transfer_whole takes its address. It is the folder as read before
        // sending, which lets a lost answer be settled by comparing names before and after.
        const auto held_names = held.names();
        auto saved = transfer_whole(run, account, share, rest_ids, rest, surl, place, &held_names);
        if (run.stopped()) return stop();
        if (saved) {
            ++succeeded;
        } else {
            count_failure(saved.error());
        }
    }
    for (const auto* folder : merges) {
        // The target is the folder already there, so no create request is made for it. held_name
        // is dereferenced on the strength of the holds_folder test that put the entry in merges.
        auto target = drive_run::child_path(place.save_path, *held.held_name(folder->server_filename));
        run.reporter.info(fmt::format("保存目录已有同名文件夹，合并转存: {} -> {}", folder->server_filename, target));
        auto saved = transfer_folder_contents(run, account, share, *folder, target, surl, place);
        if (run.stopped()) return stop();
        if (!saved) {
            // A folder with nothing in it comes back false and counts neither as succeeded nor as
            // failed.
            count_failure(saved.error());
        } else if (*saved) {
            ++succeeded;
        }
    }
    run.reporter.info(fmt::format("合并转存完成: 成功 {} 项, 失败 {} 项 (save_path={})", succeeded, failed, place.save_path));
    if (auto parts = parts_result("合并转存", succeeded, failed, unconfirmed); !parts) {
        return std::unexpected(std::move(parts.error()));
    }
    return true;
}

// Entries the drive refused because the save folder holds entries of their
// names are skipped, named in the log; what else was sent and not said saved
// goes again without them. Each round leaves out at least one entry, so the
// rounds end.
TransferResult<void> skip_conflicts(TransferRun& run, const BaiduTransferTargetAccount& account,
                                    const ShareContext& share, const std::vector<BaiduShareFileItem>& items,
                                    const std::string& surl, const Place& place,
                                    const BaiduShareTransferResponse& answer) {
    // Read by index below, so the outcomes must line up with items, one for each entry in the same
    // order.
    auto outcomes = file_api::entry_outcomes(answer, entry_names(items));
    std::vector<std::string> skipped;
    std::vector<BaiduShareFileItem> rest;
    std::vector<std::int64_t> rest_ids;
    // Sorts a refused request into three. Of 5 entries with 1 conflict, 2 saved and 2 of another
    // outcome, 1 is skipped, the tally gains 2 saved and 2 go out again. Saved ones are counted
    // here because transfer_whole adds to the tally only for errno 0.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (outcomes[i] == file_api::EntryOutcome::Conflict) {
            skipped.push_back(items[i].server_filename);
        } else if (outcomes[i] == file_api::EntryOutcome::Saved) {
            ++run.tally.saved;
        } else if (auto id = read_fs_id(items[i].fs_id)) {
            rest.push_back(items[i]);
            rest_ids.push_back(*id);
        }
    }
    // Without this exit the same entries would be sent again unchanged, and the rounds would have
    // no end.
    if (skipped.empty()) {
        // The drive named none of what was sent: nothing tells what became of it.
        auto reason = file_api::transfer_refusal(answer);
        run.reporter.error(fmt::format("转存失败: {} -> {}, {}", surl, account.username, reason), place.save_path);
        return std::unexpected(RunFailure::because(fmt::format("转存失败: {}", reason)));
    }
    run.tally.conflicts_skipped += skipped.size();
    run.reporter.warning(
        fmt::format("{}，已跳过: {}", file_api::errno_message(file_api::kNameTaken), fmt::join(skipped, ", ")),
        place.save_path);
    // Skipped entries are not a failure. When nothing at all was saved for the link, execute sees
    // it from the tally and counts the link as skipped.
    if (rest_ids.empty()) return {};
    // The smaller request may again be refused for names or meet the file limit, and
    // transfer_whole handles both as it did the first time.
    return transfer_whole(run, account, share, rest_ids, rest, surl, place, nullptr);
}

// Breaks a level that is too large into requests the drive may accept. Each sub-folder is created
// and its contents sent as a level of their own, which may split again; the files directly at this
// level go in batches of at most `limit`. A failed part does not keep the others from being tried.
TransferResult<void> transfer_split(
    TransferRun& run, const BaiduTransferTargetAccount& account, const ShareContext& share,
    const std::vector<BaiduShareFileItem>& items, const std::string& save_path, const std::string& surl,
    std::uint32_t depth, std::optional<std::int64_t> top_dir_fs_id, const std::string& share_dir,
    std::int64_t limit) {
    (void)ensure_dir(run, account, save_path);
    // The result of the create is dropped, so a stop that came during it has to be looked for
    // here.
    if (run.stopped()) return stop();

    std::uint32_t succeeded = 0;
    std::uint32_t failed = 0;
    std::uint32_t unconfirmed = 0;
    auto count_failure = [&](const RunFailure& failure) { ++(is_unconfirmed(failure) ? unconfirmed : failed); };
    for (const auto& folder : items) {
        if (folder.isdir != "1") continue;
        const auto& name = folder.server_filename;
        // A name from someone else's share becomes a path only when it names one entry.
        if (!drive_run::is_usable_name(name)) {
            // Counted as failed, so the level cannot end as fully saved while this folder is left
            // out.
            ++failed;
            run.reporter.error(fmt::format("子目录名称无效，已跳过: \"{}\"", name));
            continue;
        }
        auto target = drive_run::child_path(save_path, name);
        run.reporter.info(fmt::format("处理子目录: {} -> {}", name, target));
        (void)ensure_dir(run, account, target);  // noted in the log, as above
        if (run.stopped()) return stop();

        // The place handed over is this level's, not the sub-folder's; transfer_folder_contents
        // adds the name to the share path and one to the depth.
        auto saved = transfer_folder_contents(run, account, share, folder, target, surl,
                                              {save_path, depth, top_dir_fs_id, share_dir});
        if (run.stopped()) return stop();
        // An empty sub-folder was already asked for above, but it adds to neither count.
        if (!saved) {
            count_failure(saved.error());
        } else if (*saved) {
            ++succeeded;
        }
    }

    // A file whose id is no integer cannot be sent, so it is counted, not hidden in a batch.
    std::vector<const BaiduShareFileItem*> files;
    for (const auto& file : items) {
        if (file.isdir != "0") continue;
        if (read_fs_id(file.fs_id)) {
            files.push_back(&file);
        } else {
            ++failed;
            run.reporter.warning(fmt::format("文件 fs_id 无效，未转存: {}", file.server_filename));
        }
    }
    // Not 0, since the limit comes from transfer_file_limit; the next line divides by it.
    const auto batch_size = static_cast<std::size_t>(limit);
    // Rounds up: 1201 files at a limit of 500 give (1201 + 499) / 500 = 3 batches, of 500, 500 and
    // 201. With no files it gives 0 and the loop does not run.
    const auto batches = (files.size() + batch_size - 1) / batch_size;
    for (std::size_t b = 0; b < batches; ++b) {
        auto first = files.begin() + static_cast<std::ptrdiff_t>(b * batch_size);
        // Capped at the end of files: the third batch of 1201 would otherwise run to 1500.
        auto last = files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), (b + 1) * batch_size));
        std::vector<std::int64_t> ids;
        std::vector<std::string> names;
        for (auto it = first; it != last; ++it) {
            // Read without a check because files took in only entries whose id reads as an
            // integer.
            ids.push_back(*read_fs_id((*it)->fs_id));
            names.push_back((*it)->server_filename);
        }
        run.reporter.info(fmt::format("文件分批转存 ({}/{}): {} 个文件 -> {}", b + 1, batches, ids.size(), save_path));
        // The names go along so that a batch whose answer was lost can be checked against the save
        // folder; without names it could not be sent again.
        auto answer = transfer_and_wait(run, account, share.sekey, ids, save_path, surl, share.share_id, share.uk, names);
        if (!answer && answer.error().unconfirmed()) {
            ++unconfirmed;
            run.reporter.warning(drive_run::unconfirmed_item_line(fmt::format("文件批次转存 {}", fmt::join(names, ", "))),
                                 save_path);
        } else if (!answer) {
            if (run.stopped()) return stop();
            ++failed;
            run.reporter.error(fmt::format("文件批次转存失败: {}", answer.error().message), save_path);
        } else if (is_conflict_refusal(*answer)) {
            // skip_conflicts matches outcomes to entries by position, so it gets exactly the
            // entries of this batch, in the order they were sent.
            std::vector<BaiduShareFileItem> batch;
            for (auto it = first; it != last; ++it) batch.push_back(**it);
            auto rest = skip_conflicts(run, account, share, batch, surl, {save_path, depth, top_dir_fs_id, share_dir},
                                       *answer);
            if (run.stopped()) return stop();
            // A batch whose conflicts were skipped and whose remainder went through counts as
            // succeeded, even when nothing remained to send.
            rest ? ++succeeded : ++failed;
        } else if (answer->errno_code != 0) {
            ++failed;
            run.reporter.error(fmt::format("文件批次转存失败: errno={}, {}", answer->errno_code,
                                           file_api::transfer_reason(*answer)),
                               save_path);
        } else {
            run.tally.saved += ids.size();
            ++succeeded;
            run.reporter.success(fmt::format("文件批次转存成功: {}", fmt::join(names, ", ")), save_path);
        }
    }

    run.reporter.info(fmt::format("分批转存完成: 成功 {} 批, 失败 {} 批 (save_path={})", succeeded, failed, save_path));
    // Judged after all parts were tried, so one bad batch or sub-folder makes the level fail
    // without holding back the rest.
    return parts_result("分批转存", succeeded, failed, unconfirmed);
}

}  // namespace

// The way in for a share's top level, and the way back in for each sub-folder. True means the
// level went through, false that nothing was left to send because files met folders of their
// names.
TransferResult<bool> transfer_recursive(
    TransferRun& run, const BaiduTransferTargetAccount& account, const ShareContext& share,
    const std::vector<std::int64_t>& fs_ids, const std::vector<BaiduShareFileItem>& items, const std::string& save_path,
    const std::string& surl, std::uint32_t depth, std::optional<std::int64_t> top_dir_fs_id,
    const std::string& share_dir) {
    // Leaves before the save folder is read, so an empty level costs no request.
    if (fs_ids.empty()) return true;
    // Bounds the recursion, since how deeply folders nest is up to the share.
    if (depth > kDepthLimit) {
        run.reporter.error(fmt::format("递归深度超限({})，跳过: save_path={}", kDepthLimit, save_path));
        return std::unexpected(RunFailure::because("递归深度超限"));
    }
    const Place place{save_path, depth, top_dir_fs_id, share_dir};
    // The transfer overwrites same names: a folder sent onto a folder of its
    // name would replace it with all the user keeps in it, and so would a
    // file. The save folder is read whole before anything is sent.
    auto held = save_folder_entries(run, account, save_path);
    // Nothing has been sent at this point, so failing here leaves the user's folder as it was.
    if (!held) {
        if (run.stopped()) return stop();
        run.reporter.error(fmt::format("无法读取保存目录，为免覆盖同名文件夹未转存: {}, {}", save_path, held.error().message),
                save_path);
        return std::unexpected(held.error());
    }
    // Only folders in the save folder call for merging. An entry that meets a file of its name
    // goes into the plain request, and a refusal over it is dealt with by skip_conflicts.
    if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return holds_folder(*held, item); })) {
        // Taken before the request goes out: after a lost answer, names that are there now but
        // were not in this set show that the transfer arrived.
        const auto held_names = held->names();
        auto saved = transfer_whole(run, account, share, fs_ids, items, surl, place, &held_names);
        if (!saved) return std::unexpected(std::move(saved.error()));
        return true;
    }
    return transfer_merging(run, account, share, fs_ids, items, surl, place, *held);
}

}  // namespace vextral::batch
