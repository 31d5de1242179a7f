/*
 * Keeps the drive folders a run has listed and indexes their files by md5, so that later questions
 * about the target can be answered from memory. load_trees splits the job folders into trees,
 * read_tree walks them on parallel threads, and merge adds the results to the shared folder map
 * and md5 index on the calling thread. folder, destination and ensure_dir fill the same map on
 * demand. The walks read the shared maps without a lock, so nothing may change them while a group
 * is being read. copies_below and holds_content_below send no requests, so what they can tell
 * depends on what was loaded before.
 */
#include "baidu_sync/executor/target_tree.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "baidu_sync/executor/sync_paths.h"
#include "baidu_sync/executor/source_walk.h"
#include "drive_run/listing.h"
#include "drive_run/same_name.h"
#include "runtime/uncaught.h"

namespace vextral::baidu_sync::executor {
namespace {

// Entries asked for per page in read_folder; the existence check in ensure_dir asks for a single
// entry instead.
constexpr std::int32_t kTargetPageSize = 100;

CallFailure cancelled_failure() { return CallFailure::stop(); }

// Runs `work(i)` for every i below `count` at once, each on a thread of its
// own, and waits until all have answered or the run is stopped. The threads
// are joined before it returns; after a stop their reads abort in flight and
// their waits end, so that takes no time.
template <typename Result, typename Work>
std::optional<std::vector<Result>> all_at_once(const runtime::CancellationToken& token, std::size_t count, Work work) {
    std::mutex mutex;
    std::condition_variable answered;
    // Thread i fills slot i, so results keep the order of the indexes whatever order the threads
    // finish in. The optional spares Result a default constructor.
    std::vector<std::optional<Result>> results(count);
    std::size_t left = count;
    {
        // Declared first in this block, so destroyed last: the lock is released and the callback
        // removed before the threads are joined. A join with the mutex still held would deadlock
        // with a thread waiting to store its result.
        std::vector<std::jthread> threads;
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                auto result = work(i);
                std::lock_guard lock(mutex);
                results[i] = std::move(result);
                --left;
                answered.notify_all();
            });
        }
        // The callback takes the mutex before it notifies, so a stop cannot slip in between the
        // waiter's test of the condition and its sleep and leave it waiting.
        runtime::CancelCallbackGuard wake(token, [&] {
            std::lock_guard lock(mutex);
            answered.notify_all();
        });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return left == 0 || token.is_cancelled(); });
    }
    // A stop drops the results even if every thread had answered. Past this line the wait ended
    // with left at 0, so every slot is filled and may be dereferenced below.
    if (token.is_cancelled()) return std::nullopt;
    std::vector<Result> out;
    out.reserve(count);
    for (auto& result : results) out.push_back(std::move(*result));
    return out;
}

// `dirs` trimmed, once each, in their order, without those inside another of them.
std::vector<std::string> outermost(const std::vector<std::string>& dirs) {
    std::vector<std::string> out;
    for (const auto& dir : dirs) {
        if (std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
    }
    std::erase_if(out, [&](const std::string& dir) {
        return std::any_of(out.begin(), out.end(), [&](const auto& other) { return other != dir && is_within(dir, other); });
    });
    return out;
}

}  // namespace

// One tree's folders in walk order, kept apart until its group has answered.
struct TargetTree::TreeListing {
    // A folder comes after the parent it was found in. merge goes through them in this order,
    // which fixes the order of paths in the md5 index.
    std::vector<std::pair<std::string, TargetFolder>> folders;
};

// An empty answer means "not known", not "present": the caller still has to ask the drive. With
// "/a" read completely and holding only the folder "b", "/a/c" is missing; had the listing of "/a"
// been incomplete, nothing could be said. A file of the same name does not count as the folder.
std::optional<TargetFolder> TargetTree::known_missing(const std::string& path, const TargetFolder* parent) const {
    if (!parent) return std::nullopt;
    auto name = last_name(trim_slashes(path));
    bool listed_there = std::any_of(parent->entries.begin(), parent->entries.end(),
                                    [&](const TargetEntry& e) { return e.isdir && drive_run::same_name(e.name, name); });
    // A folder whose parent is missing, or was read whole without it, is missing too.
    if (!parent->exists || (parent->complete && !listed_there)) return TargetFolder::missing();
    return std::nullopt;
}

// The pointer refers into folders_. It survives later insertions, but not a forget of the same
// path. A missing folder is stored like any other, so asking for it again costs no request.
std::expected<const TargetFolder*, CallFailure> TargetTree::folder(const std::string& path, const CallSite& site) {
    if (auto it = folders_.find(path); it != folders_.end()) return &it->second;
    auto parent = folders_.find(std::string(parent_path(trim_slashes(path))));
    // A folder this run made or found is there, whatever the parent's older listing says.
    const bool known_present = present_.contains(std::string(trim_slashes(path)));
    if (auto missing = known_present ? std::nullopt : known_missing(path, parent == folders_.end() ? nullptr : &parent->second)) {
        return &folders_.insert_or_assign(path, std::move(*missing)).first->second;
    }
    auto listed = read_folder(path, site);
    if (!listed) return std::unexpected(std::move(listed.error()));
    if (!listed->complete) incomplete_.push_back(path);
    return &folders_.insert_or_assign(path, std::move(*listed)).first->second;
}

// A listing that is merely complete is not enough here, since it may have ended at a short page.
// The new reading is assigned over the old one, so a pointer handed out earlier stays valid but
// sees the new entries; references to the old entries do not survive.
std::expected<const TargetFolder*, CallFailure> TargetTree::folder_read_whole(const std::string& path,
                                                                                const CallSite& site) {
    if (auto it = folders_.find(path); it != folders_.end() && it->second.whole) return &it->second;
    auto listed = read_folder(path, site, drive_run::PageEnd::EmptyPage);
    if (!listed) return std::unexpected(std::move(listed.error()));
    if (!listed->complete) incomplete_.push_back(path);
    return &folders_.insert_or_assign(path, std::move(*listed)).first->second;
}

std::expected<drive_run::Destination, CallFailure> TargetTree::destination(const std::string& path, const CallSite& site) {
    auto listed = folder_read_whole(path, site);
    if (!listed) return std::unexpected(std::move(listed.error()));
    const auto& folder = **listed;
    // Entries ignored for their names leave `whole` set, so they do not fail this test. A listing
    // cut short clears it.
    if (!folder.whole) return std::unexpected(CallFailure::cut(fmt::format("目标目录未能完整读取: {}", path)));
    drive_run::Destination held;
    // Ignored entries are added too: their names are taken in the folder even though the run will
    // not work with them.
    for (const auto& list : {&folder.entries, &folder.ignored}) {
        for (const auto& entry : *list) held.add(entry.name, entry.isdir);
    }
    return held;
}

// Starts from the best case and lowers the flags as pages prove otherwise. It changes no member of
// the tree, which lets several walks call it at once.
std::expected<TargetFolder, CallFailure> TargetTree::read_folder(const std::string& path, const CallSite& site,
                                                                 drive_run::PageEnd end) const {
    TargetFolder listed;
    listed.exists = true;
    listed.complete = true;
    listed.whole = end == drive_run::PageEnd::EmptyPage;
    auto fetch = [&](std::int32_t page) -> CallResult<drive_run::Page<file_api::FileItem>> {
        auto answer = drive_run::call_folder_page(run_.drive, site, path, page, kTargetPageSize);
        if (!answer) return std::unexpected(std::move(answer.error()));
        // The missing folder is turned into an empty page, so it ends as a normal listing without
        // entries. `complete` stays true, and callers can rely on the absence.
        if (answer->errno_code == -9) {
            listed.exists = false;
            listed.whole = true;  // a folder that is not there holds nothing
            return drive_run::Page<file_api::FileItem>{};
        }
        // An answer without a readable list is a failure. Taken as an empty page, it would make
        // the folder look empty.
        if (auto fault = drive_run::unreadable_file_list(*answer)) {
            return std::unexpected(CallFailure::because(drive_run::missing_file_list("获取目标目录文件列表", path, *fault)));
        }
        return drive_run::Page<file_api::FileItem>{std::move(answer->list), answer->page_full};
    };
    auto read = drive_run::for_each_page(run_.token, fetch, [&](std::vector<file_api::FileItem>& items) {
        for (auto& item : items) {
            // An entry must have a safe name, a clean path, and lie directly in the folder that
            // was asked for. One that fails any of these makes the listing incomplete, so
            // known_missing draws no conclusion from it and holds_content_below answers true for
            // it.
            if (!is_safe_name(item.server_filename) || !is_clean_item_path(item.path, item.server_filename) ||
                trim_slashes(parent_path(item.path)) != trim_slashes(path)) {
                run_.reporter.warning(fmt::format("目标目录条目名称不安全，已忽略: {}", item.path));
                listed.complete = false;
                listed.ignored.push_back({std::move(item.server_filename), item.isdir == 1, {}, item.size});
                continue;
            }
            listed.entries.push_back({std::move(item.server_filename), item.isdir == 1, std::move(item.md5), item.size});
        }
        return true;
    }, end);
    if (!read) {
        // What could be read is kept; nothing is deleted on the strength of it.
        if (!read.error().listing_cut()) return std::unexpected(std::move(read.error()));
        run_.reporter.warning(fmt::format("目标目录分页异常，视为不完整: {} ({})", path, read.error().message));
        // Both flags fall: destination refuses such a folder, while folder still hands out the
        // entries read so far.
        listed.complete = false;
        listed.whole = false;
    }
    return listed;
}

// Compares name and size, not md5. False also covers a folder that was not listed or was forgotten
// since, so it does not prove the file absent.
bool TargetTree::holds_file(const std::string& dir, std::string_view name, std::int64_t size) const {
    auto it = folders_.find(dir);
    if (it == folders_.end()) return false;
    return std::any_of(it->second.entries.begin(), it->second.entries.end(), [&](const TargetEntry& e) {
        return !e.isdir && drive_run::same_name(e.name, name) && e.size == size;
    });
}

bool TargetTree::holds_content_below(const std::string& path, const SourceContent& content) const {
    std::vector<std::string> stack{path};
    while (!stack.empty()) {
        auto dir = std::move(stack.back());
        stack.pop_back();
        auto it = folders_.find(dir);
        // Doubt counts as a yes: an unlisted or incomplete folder anywhere below is treated as if
        // it held source content. A folder known to be missing is complete and empty, so it adds
        // nothing.
        if (it == folders_.end() || !it->second.complete) return true;
        for (const auto& entry : it->second.entries) {
            if (entry.isdir) stack.push_back(child_path(dir, entry.name));
            else if (content.holds(entry.md5)) return true;
        }
    }
    return false;
}

bool TargetTree::trusted(const std::string& dir) const {
    return std::none_of(distrusted_.begin(), distrusted_.end(), [&](const auto& root) { return is_within(dir, root); });
}

// Depth first: the sub-folders of one listing are read in reverse order, each
// with its whole tree. Reads only what the run knew before, so the trees of a
// group may be read at once.
std::expected<TargetTree::TreeListing, CallFailure> TargetTree::read_tree(const std::string& root) const {
    TreeListing tree;
    // Maps a folder to its index in tree.folders, not to a pointer, because the vector moves its
    // elements as it grows.
    std::unordered_map<std::string, std::size_t> position;
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        auto dir = std::move(stack.back());
        stack.pop_back();
        if (run_.stopped()) return std::unexpected(cancelled_failure());
        const TargetFolder* parent = nullptr;
        auto above = std::string(parent_path(dir));
        // This walk's own listings come first, then what the run knew before. The second matters
        // for the root, whose parent is outside this tree.
        if (auto at = position.find(above); at != position.end()) {
            parent = &tree.folders[at->second].second;
        } else if (auto known = folders_.find(above); known != folders_.end()) {
            parent = &known->second;
        }
        TargetFolder folder;
        // A known listing is copied as it is, even for a job folder not read whole; destination
        // reads that one again when it is needed.
        if (auto known = folders_.find(dir); known != folders_.end()) {
            folder = known->second;
        } else if (auto missing = known_missing(dir, parent)) {
            folder = std::move(*missing);
        } else {
            // Job folders are read on to an empty page now, so that destination can later use the
            // listing without another request.
            const auto end = destinations_.contains(dir) ? drive_run::PageEnd::EmptyPage : drive_run::PageEnd::ShortPage;
            auto read = read_folder(dir, sites::kTreeList, end);
            if (!read) return std::unexpected(std::move(read.error()));
            folder = std::move(*read);
        }
        for (const auto& entry : folder.entries) {
            if (entry.isdir) stack.push_back(child_path(dir, entry.name));
        }
        // The size before the append is the index the folder is about to get. This has to come
        // before the next line, which moves `dir` away.
        position[dir] = tree.folders.size();
        tree.folders.emplace_back(std::move(dir), std::move(folder));
    }
    return tree;
}

void TargetTree::merge(TreeListing listing) {
    for (auto& [dir, folder] : listing.folders) {
        // A folder reached by two walks is indexed once; otherwise copies_below would return its
        // files twice.
        if (!indexed_.insert(dir).second) continue;
        for (const auto& entry : folder.entries) {
            if (entry.isdir || entry.md5.empty()) continue;
            by_md5_[drive_run::md5_key(entry.md5)].push_back(child_path(dir, entry.name));
        }
        // Tested after indexing on purpose: a folder that was listed on demand earlier is already
        // in the map, but its files still had to enter the md5 index. Its incompleteness was noted
        // when it was first read.
        if (folders_.contains(dir)) continue;
        if (!folder.complete) incomplete_.push_back(dir);
        folders_.emplace(std::move(dir), std::move(folder));
    }
}

std::expected<void, CallFailure> TargetTree::load_trees(
    const std::vector<std::string>& dirs, const std::function<void(const std::string&, const CallFailure&)>& failed) {
    // Filled in full before any thread starts, since read_tree looks folders up in it without a
    // lock.
    for (const auto& dir : dirs) destinations_.insert(std::string(trim_slashes(dir)));
    // Each round ends with its roots in indexed_, through merge or the failure branch, so the
    // rounds run out. With "/a", "/a/b" and "/c", the first round reads "/a" and "/c"; if "/a"
    // fails, the second reads "/a/b" on its own.
    for (;;) {
        // Job folders no tree has reached yet: after the outermost trees, those
        // an incomplete or failed listing left out.
        std::vector<std::string> pending;
        for (const auto& dir : dirs) {
            auto trimmed = std::string(trim_slashes(dir));
            if (!indexed_.contains(trimmed)) pending.push_back(std::move(trimmed));
        }
        auto roots = outermost(pending);
        if (roots.empty()) return {};
        // 23 roots load as groups of 10, 10 and 3.
        for (std::size_t from = 0; from < roots.size(); from += kTreeChunk) {
            if (run_.stopped()) return std::unexpected(cancelled_failure());
            const auto count = std::min(kTreeChunk, roots.size() - from);
            auto trees = all_at_once<std::expected<TreeListing, CallFailure>>(run_.token, count, [&](std::size_t i) {
                // An exception leaving a thread's function would end the process, so it becomes
                // the failure of this one tree.
                try {
                    return read_tree(roots[from + i]);
                } catch (...) {
                    return std::expected<TreeListing, CallFailure>(std::unexpected(
                        CallFailure::because(runtime::describe_exception(std::current_exception()))));
                }
            });
            if (!trees) return std::unexpected(cancelled_failure());
            // The threads are joined by now, so the shared maps can be changed without a lock.
            for (std::size_t i = 0; i < count; ++i) {
                const auto& root = roots[from + i];
                auto& tree = (*trees)[i];
                if (tree) {
                    merge(std::move(*tree));
                    continue;
                }
                // These two concern the whole run, not one tree. Trees merged before this point
                // stay in the index.
                if (tree.error().cancelled() || tree.error().session_expired()) return std::unexpected(tree.error());
                // Marked as indexed although it added nothing; without this the next round would
                // pick the same root again, without end.
                indexed_.insert(root);
                distrust(root);
                failed(root, tree.error());
            }
        }
    }
}

// Answers from the index as it was loaded: forget drops a folder's listing but leaves its indexed
// paths in place.
std::vector<std::string> TargetTree::copies_below(const std::string& md5, const std::string& dir) const {
    std::vector<std::string> out;
    auto it = by_md5_.find(drive_run::md5_key(md5));
    if (it == by_md5_.end()) return out;
    for (const auto& path : it->second) {
        if (lies_strictly_below(path, dir)) out.push_back(path);
    }
    return out;
}

std::expected<void, CallFailure> TargetTree::ensure_dir(const std::string& path, const CallSite& check, const CallSite& create) {
    const auto target = std::string(trim_slashes(path));
    // From the first folder below "/" down to the folder itself.
    for (std::size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        auto dir = target.substr(0, slash);
        bool known_present = present_.contains(dir);
        // present_ outranks the listing. After that a known listing decides, and the drive is
        // asked only about a folder neither of them knows.
        if (auto it = folders_.find(dir); !known_present && it != folders_.end()) {
            known_present = it->second.exists;
        } else if (!known_present) {
            auto answer = drive_run::call_folder_page(run_.drive, check, dir, 1, 1);
            if (!answer) return std::unexpected(std::move(answer.error()));
            known_present = answer->errno_code == 0;
            // Stored before the creation is tried, so if that fails, a later call goes straight to
            // creating the folder without checking again.
            if (!known_present) folders_.insert_or_assign(dir, TargetFolder::missing());
        }
        if (!known_present) {
            auto made = create_folder(run_.drive, create, dir);
            if (!made) return std::unexpected(std::move(made.error()));
            // An empty folder's own creation has its line from the caller.
            if (&create != &sites::kEmptyFolderCreate || slash != std::string::npos) {
                run_.reporter.info(fmt::format("创建目录成功: {}", dir));
            }
            // A new folder holds nothing yet.
            folders_.insert_or_assign(dir, TargetFolder::made());
        }
        // Kept apart from folders_ so that it outlasts forget: after a transfer drops the listing,
        // the folder is still known to exist.
        present_.insert(dir);
        if (slash == std::string::npos) break;
    }
    return {};
}

}  // namespace vextral::baidu_sync::executor
