/*
 * Turns the selected source folders into directory jobs. For each selected folder, walk_sources
 * seeds a stack and pops one folder at a time; list_folder reads its pages through
 * fetch_source_page, fills the job and pushes the sub-folders back. Once a selected folder's tree
 * is listed, the md5s go into run.content, and only then does the age filter trim the jobs. The
 * content is sealed after the last source folder. read_source_folder_again uses the same page
 * fetch for a single job.
 */
#include "baidu_sync/executor/source_walk.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "baidu_sync/sync_source.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {

namespace {

// A source folder still to be listed.
struct PendingDir {
    // Friend and group requests go by fs_id; for them this text serves messages and the paths of
    // sub-folders.
    std::string path;
    std::string target_dir;
    std::string fs_id;  // empty for a selected share folder
    // Handed down from the selected folder to every folder below it; left empty for a share.
    SourceMessage message;
};

using SourcePage = drive_run::Page<SourceItem>;

// Reads the size a share listing gives as text. One leading "+" is dropped because from_chars
// accepts none. Text that is empty, overflows or has trailing characters gives 0: "+12" is 12,
// "12k" is 0.
std::int64_t size_of(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Serves friend and group records alike. The last field, the creation time, is set to 0, so the
// age filter never drops these files.
template <typename Record>
SourceItem social_item(const Record& record) {
    return {record.fs_id, record.server_filename, record.isdir == 1, record.path, record.md5.value_or(""), record.size, 0};
}

// One page of one source folder: the share's root or directory form, or the
// friend's or group's listing. A page that fails ends the walk.
[[nodiscard]] CallResult<SourcePage> fetch_source_page(SyncRun& run, const PendingDir& dir, std::int32_t page) {
    auto failed = [](std::string text) { return std::unexpected(CallFailure::because(std::move(text))); };
    SourcePage out;
    const auto& task = run.task;
    if (task.sync_type == "share") {
        // A path equal to the surl stands for the share's root, which is asked for without a
        // folder; any other path goes with the share id and the sharer's id.
        const bool root = dir.path == run.share.surl;
        auto folder = root ? std::nullopt
                           : std::optional(drive_run::ShareFolder{dir.path, run.share.share_id, run.share.sharer_uk});
        auto answer = drive_run::call_share_page(run.drive, sites::kShareList, run.share.sekey, run.share.surl, folder, page);
        if (!answer) return std::unexpected(std::move(answer.error()));
        // An absent list is a failure, not an empty folder: taken as empty, the job would count as
        // completely read with no files in it.
        if (!answer->list_present) {
            return failed(drive_run::missing_file_list("获取分享文件列表", root ? "分享根目录" : dir.path));
        }
        for (auto& item : answer->list) {
            out.items.push_back({std::move(item.fs_id), std::move(item.server_filename), item.isdir == "1",
                                 std::move(item.path), std::move(item.md5), size_of(item.size), item.server_ctime});
        }
        out.more = answer->page_full;
        return out;
    }
    const auto page_size = task.page_size;
    if (task.sync_type == "friend") {
        auto config = read_source_config<BaiduFriendSourceConfig>(task.source_config);
        if (!config) return failed(config.error());
        auto answer = run.drive.call(sites::kFriendList, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.list_friend_share_files(a, {.from_uk = config->friend_uk,
                                                     .to_uk = run.account_uk,
                                                     .msg_id = dir.message.msg_id,
                                                     .fs_id = dir.fs_id,
                                                     .page = page,
                                                     .num = page_size});
        });
        if (!answer) return std::unexpected(std::move(answer.error()));
        if (!answer->records_present) return failed(drive_run::missing_file_list("获取好友文件列表", dir.path));
        for (const auto& record : answer->records) out.items.push_back(social_item(record));
        // Either a full page or the drive's own flag asks for another page. With a page size of
        // 100, 100 records go on even when has_more is 0, while 40 records go on only when it is
        // 1.
        out.more = answer->records.size() >= static_cast<std::size_t>(page_size) || answer->has_more == 1;
        return out;
    }
    // Every sync type other than share and friend gets here and is handled as a group. The sharer
    // is optional in the folder's message, but the request below dereferences it.
    if (!dir.message.from_uk) {
        return failed(fmt::format("未找到对应的 from_uk: msg_id={}, gid={}", dir.message.msg_id, dir.message.gid));
    }
    auto answer = run.drive.call(sites::kGroupList, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.list_group_share_files(a, {.from_uk = *dir.message.from_uk,
                                                .msg_id = dir.message.msg_id,
                                                .gid = dir.message.gid,
                                                .fs_id = dir.fs_id,
                                                .page = page,
                                                .limit = page_size});
    });
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!answer->records_present) return failed(drive_run::missing_file_list("获取群组文件列表", dir.path));
    for (const auto& record : answer->records) out.items.push_back(social_item(record));
    out.more = answer->records.size() >= static_cast<std::size_t>(page_size) || answer->has_more == 1;
    return out;
}

// The folders a selected source folder starts from.
[[nodiscard]] std::expected<std::vector<PendingDir>, std::string> seed_dirs(const SyncRun& run, const std::string& source_dir,
                                                              const std::string& target_root) {
    const auto& task = run.task;
    // A share needs no lookup in the source config: the source folder itself is the one seed, with
    // no fs_id and no message.
    if (task.sync_type == "share") return std::vector<PendingDir>{{source_dir, target_root, {}, {}}};
    std::vector<PendingDir> seeds;
    if (task.sync_type == "friend") {
        auto config = read_source_config<BaiduFriendSourceConfig>(task.source_config);
        if (!config) return std::unexpected(config.error());
        // Matching is by path, so a path picked from several messages gives one seed for each, all
        // with the same target root. No match leaves the list empty, and the walk then makes no
        // job for this source folder.
        for (const auto& pick : config->selected_directories) {
            if (pick.path == source_dir) seeds.push_back({pick.path, target_root, pick.fs_id, {pick.msg_id, {}, config->friend_uk}});
        }
        return seeds;
    }
    auto config = read_source_config<BaiduGroupSourceConfig>(task.source_config);
    if (!config) return std::unexpected(config.error());
    for (const auto& pick : config->selected_directories) {
        if (pick.path == source_dir) seeds.push_back({pick.path, target_root, pick.fs_id, {pick.msg_id, pick.gid, pick.from_uk}});
    }
    return seeds;
}

// The first enabled exclusion rule that names `name`, if any.
const SyncRule* excluding_rule(const SyncRun& run, const std::string& name, bool is_dir) {
    const auto& rules = run.rule_engine().rules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].enabled && rules[i].rule_type == RuleType::Exclude && run.rule_engine().matches(i, name, is_dir)) {
            return &rules[i];
        }
    }
    return nullptr;
}

// Lists one folder, every page, into its job; sub-folders go to `stack`.
RunResult<void> list_folder(SyncRun& run, const PendingDir& dir, SyncDirJob& job, std::vector<PendingDir>& stack) {
    std::vector<PendingDir> children;
    auto take = [&](std::vector<SourceItem>& items) {
        for (auto& item : items) {
            // A refused item never enters the job's files and a refused folder is never entered;
            // either marks the job incomplete. Names of refused files are kept as well, so that a
            // folder holding only those does not pass for an empty one.
            if (!drive_run::is_safe_name(item.name) || !drive_run::is_clean_item_path(item.path, item.name)) {
                run.reporter.warning(fmt::format("跳过名称不安全的条目: {}", item.path.empty() ? item.name : item.path));
                job.source_complete = false;
                if (!item.isdir) job.refused_files.push_back(item.name);
                continue;
            }
            if (item.isdir) {
                if (const auto* rule = excluding_rule(run, item.name, true)) {
                    run.reporter.info(fmt::format("排除子目录: {} (规则: {})", item.name, rule->log_label()));
                    // Nothing below an excluded folder is listed; only its name stays behind in
                    // the job.
                    job.held_names.push_back(item.name);
                    continue;
                }
                // The drive's path lists the folder; the target is built from names only.
                auto source = item.path.starts_with('/') ? std::move(item.path) : drive_run::child_path(dir.path, item.name);
                // The sub-folder takes over its parent's message, since friend and group listings
                // need the message the selected folder was shared in.
                children.push_back({std::move(source), drive_run::child_path(dir.target_dir, item.name),
                                    std::move(item.fs_id), dir.message});
                continue;
            }
            job.files.push_back({std::move(item.name), std::move(item.fs_id), std::move(item.md5), item.size, item.ctime});
        }
        return true;
    };
    std::size_t items = 0;
    auto listed = drive_run::for_each_page(
        run.token, [&](std::int32_t page) { return fetch_source_page(run, dir, page); },
        [&](std::vector<SourceItem>& page) {
            items += page.size();
            return take(page);
        });
    if (!listed) {
        // A listing that could not be finished keeps what it read and marks the folder partial.
        if (!listed.error().listing_cut()) return run_failure(listed.error());
        run.reporter.warning(fmt::format("源目录分页异常，视为不完整: {} ({})", dir.path, listed.error().message));
        job.source_complete = false;
    }
    // Excluded sub-folders do not count: a folder holding only those is empty.
    job.empty_folder = job.files.empty() && children.empty() && job.refused_files.empty();
    job.child_count = children.size();
    // Counts items before any was refused or excluded, so it differs from empty_folder: a folder
    // with one excluded sub-folder is empty_folder, but it did list something.
    job.listed_nothing = items == 0;
    for (auto& child : children) stack.push_back(std::move(child));
    return {};
}

// Drops files created before the task's age limit; their names stay kept.
void apply_age_filter(const SyncRun& run, std::vector<SyncDirJob>& jobs) {
    // An absent, zero or negative limit turns the filter off.
    const auto days = run.task.created_after_days.value_or(0);
    if (days < 1) return;
    // Days are counted as 86,400 seconds back from now. With 7 days and a clock at 1,000,000 the
    // limit is 395,200, and a file created at exactly that second stays. The cast makes the
    // product 64 bits wide.
    const auto limit = run.clock().unix_seconds() - static_cast<std::int64_t>(days) * 86'400;
    std::size_t dropped = 0;
    for (auto& job : jobs) {
        std::erase_if(job.files, [&](const SourceFile& file) {
            // A file without a creation time is kept; without the test for 0 it would count as
            // older than the limit and be dropped.
            if (file.ctime == 0 || file.ctime >= limit) return false;
            job.held_names.push_back(file.name);
            ++dropped;
            return true;
        });
    }
    if (dropped > 0) logging::info(kLogTarget, "按创建时间过滤: 过滤掉 {} 个超过 {} 天的文件", dropped, days);
}

}  // namespace

// The items come back as listed: unlike the walk, this applies no name check, exclusion rule or
// age filter and leaves those to the caller.
CallResult<std::vector<SourceItem>> read_source_folder_again(SyncRun& run, const SyncDirJob& job) {
    const PendingDir dir{job.source_dir, job.target_dir, job.source_fs_id, job.message};
    return drive_run::list_every_page<SourceItem>(run.token, [&](std::int32_t page) {
        auto listed = fetch_source_page(run, dir, page);
        // Overrides what the page said of more. Pages of 100, 40 and 0 items take three requests
        // here, where a walk with a page size of 100 may stop after the second. A failed page is
        // passed on unchanged.
        if (listed) listed->more = !listed->items.empty();
        return listed;
    });
}

// A stop or a failure returns at once and drops the jobs collected so far. run.content may then
// already hold md5s but is not sealed, so it must not be asked.
RunResult<std::vector<SyncDirJob>> walk_sources(SyncRun& run, const std::vector<std::string>& source_dirs) {
    std::vector<SyncDirJob> all;
    for (const auto& source_dir : source_dirs) {
        if (run.stopped()) return run_cancelled();
        // Each source folder gets a target root below the task's target path. Sources for which
        // last_segment gives the same name share that root, so their jobs can point at the same
        // target folder.
        auto target_root = drive_run::child_path(run.task.target_path, last_segment(source_dir));
        run.reporter.info(fmt::format("处理源目录: {} → {}", source_dir, target_root));
        auto stack = seed_dirs(run, source_dir, target_root);
        if (!stack) return run_failed(stack.error());
        std::vector<SyncDirJob> jobs;
        // Depth first: the sub-folder pushed last is listed next. A parent's job therefore comes
        // before those of its sub-folders, and sort_jobs_deepest_first is what turns that round.
        while (!stack->empty()) {
            // Moved out before the pop because list_folder pushes onto this same vector while it
            // still uses `dir`; a reference to the last element would dangle.
            auto dir = std::move(stack->back());
            stack->pop_back();
            if (run.stopped()) return run_cancelled();
            run.reporter.info(fmt::format("正在获取源目录: {}", dir.path));
            SyncDirJob job;
            job.source_dir = dir.path;
            job.source_fs_id = dir.fs_id;
            job.target_dir = dir.target_dir;
            job.depth = drive_run::slash_count(job.target_dir);
            job.message = dir.message;
            if (auto listed = list_folder(run, dir, job, *stack); !listed) return std::unexpected(listed.error());
            // The selected folder itself is never an empty folder to make.
            if (dir.path == source_dir) job.empty_folder = false;
            jobs.push_back(std::move(job));
        }
        // Before the age filter: what it leaves out is still the source's content.
        for (const auto& job : jobs) {
            for (const auto& file : job.files) run.content.add(file.md5);
        }
        // Runs after list_folder has set empty_folder, so a folder whose files are all dropped
        // here does not turn into an empty folder to make.
        apply_age_filter(run, jobs);
        std::size_t files = 0, empty = 0;
        for (const auto& job : jobs) {
            files += job.files.size();
            empty += job.empty_folder ? 1 : 0;
        }
        run.reporter.info(fmt::format("在 {} 中发现 {} 个文件，{} 个空目录", source_dir, files, empty));
        for (auto& job : jobs) all.push_back(std::move(job));
    }
    // Sealed once, after the last source folder: add() only appends, and holds() needs the hashes
    // sorted.
    run.content.seal();
    return all;
}

std::string SyncDirJob::source_path(const SourceFile& file) const { return drive_run::child_path(source_dir, file.name); }
std::string SyncDirJob::target_path(const SourceFile& file) const { return drive_run::child_path(target_dir, file.name); }

std::optional<std::int64_t> read_fs_id(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    // Without this check "+-5" would pass as -5, since from_chars accepts the "-" left behind the
    // "+".
    if (plus && text.starts_with('-')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "12a" stops at the "a" and gives nothing, where
    // size_of would give 0. A caller can thus tell a bad id from the id 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Depth is the number of slashes in the target folder, so "/a/b/c" with 3 comes before "/a/b" with
// 2, and a sub-folder's job precedes its parent's.
void sort_jobs_deepest_first(std::vector<SyncDirJob>& jobs) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const SyncDirJob& a, const SyncDirJob& b) { return a.depth > b.depth; });
}

}  // namespace vextral::baidu_sync::executor
