#pragma once
// What the run knows of its target: every drive folder it listed, read once
// per run over all its pages, and the md5 index of the files below the jobs'
// folders. Folder creation asks here first, so a folder is listed, and checked
// for existence, at most once per run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "baidu_sync/executor/sync_run.h"
#include "drive_run/listing.h"
#include "drive_run/overwrite_rule.h"

namespace vextral::baidu_sync::executor {

struct TargetEntry {
    std::string name;
    bool isdir = false;
    std::string md5;
    std::int64_t size = 0;
};

struct TargetFolder {
    bool exists = false;
    bool complete = false;  // every page was read and every name was safe
    std::vector<TargetEntry> entries;
    // Read on to an empty page, as a folder that files are saved into with
    // overwrite must be; a folder that is missing or new holds nothing.
    bool whole = false;
    std::vector<TargetEntry> ignored;  // entries left out as unsafe, still names the folder holds

    static TargetFolder missing() { return {false, true, {}, true, {}}; }
    static TargetFolder made() { return {true, true, {}, true, {}}; }
};

// Trees loaded at once; the next group starts when all of one have answered.
inline constexpr std::size_t kTreeChunk = 10;

class TargetTree {
public:
    explicit TargetTree(SyncRun& run) : run_(run) {}

    // The folder's listing, read on first use (every page, as `site`); an
    // error of the listing is the run's failure.
    [[nodiscard]] std::expected<const TargetFolder*, CallFailure> folder(const std::string& path, const CallSite& site = sites::kTreeList);
    // What the folder holds as the overwrite rule needs it: read whole, read
    // again when the known listing is not. A listing cut short fails.
    [[nodiscard]] std::expected<drive_run::Destination, CallFailure> destination(const std::string& path, const CallSite& site);
    // Whether the folder, as last listed, holds a file of this name and size; no request.
    bool holds_file(const std::string& dir, std::string_view name, std::int64_t size) const;
    // Whether anything below `path`, as listed, is content of the run's sources,
    // or lies in a folder the run could not read whole; no request.
    bool holds_content_below(const std::string& path, const SourceContent& content) const;
    // Lists the tree below every one of `dirs` into the md5 index, each folder
    // once: a folder inside another's tree is read by that tree's walk, and
    // each of `dirs` itself whole, for the transfers into it. Trees
    // load kTreeChunk at a time and merge in the order of `dirs`, whatever
    // order they answer in. A tree that cannot be read adds nothing and is
    // distrusted (`failed` hears it); a stop or an expired session ends the load.
    [[nodiscard]] std::expected<void, CallFailure> load_trees(
        const std::vector<std::string>& dirs,
        const std::function<void(const std::string& dir, const CallFailure&)>& failed);
    // Paths of indexed files with this md5 that lie below `dir`.
    std::vector<std::string> copies_below(const std::string& md5, const std::string& dir) const;
    // Distinct md5 values in the index.
    std::size_t distinct_md5() const { return by_md5_.size(); }
    // mkdir -p: each missing folder from the task's target down is made.
    [[nodiscard]] std::expected<void, CallFailure> ensure_dir(const std::string& path, const CallSite& check, const CallSite& create);
    // Folders whose listing was incomplete, and marking a tree that could not be read.
    const std::vector<std::string>& incomplete_folders() const { return incomplete_; }
    void distrust(const std::string& root) { distrusted_.push_back(root); }
    // Whether `dir` lies in no tree that could not be read.
    bool trusted(const std::string& dir) const;
    // After a transfer the folder's listing is stale.
    void forget(const std::string& path) { folders_.erase(path); }

private:
    struct TreeListing;
    // Whether the folder is missing by what is known of its parent, without a request.
    std::optional<TargetFolder> known_missing(const std::string& path, const TargetFolder* parent) const;
    [[nodiscard]] std::expected<const TargetFolder*, CallFailure> folder_read_whole(const std::string& path,
                                                                                    const CallSite& site);
    [[nodiscard]] std::expected<TargetFolder, CallFailure> read_folder(
        const std::string& path, const CallSite& site = sites::kTreeList,
        drive_run::PageEnd end = drive_run::PageEnd::ShortPage) const;
    [[nodiscard]] std::expected<TreeListing, CallFailure> read_tree(const std::string& root) const;
    void merge(TreeListing listing);

    SyncRun& run_;
    std::unordered_map<std::string, TargetFolder> folders_;
    std::vector<std::string> incomplete_;
    std::vector<std::string> distrusted_;
    std::unordered_set<std::string> present_;  // folders known to exist
    std::unordered_set<std::string> indexed_;  // folders already in the md5 index
    std::unordered_set<std::string> destinations_;  // the jobs' folders, read whole by the tree walk
    std::unordered_map<std::string, std::vector<std::string>> by_md5_;  // by md5_key
};

}  // namespace vextral::baidu_sync::executor
