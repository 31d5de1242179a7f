#pragma once
// What the run knows of its target: every drive folder it listed, read once
// per run over all its pages, and the md5 index of the files below the jobs'
// folders. Folder creation asks here first, so a folder is listed, and checked
// for existence, at most once per run.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

struct TargetEntry {
    std::string name;
    bool isdir = false;
    std::string md5;
};

struct TargetFolder {
    bool exists = false;
    bool complete = false;  // every page was read and every name was safe
    std::vector<TargetEntry> entries;
};

class TargetTree {
public:
    explicit TargetTree(SyncRun& run) : run_(run) {}

    // The folder's listing, read on first use (every page); an error of the
    // listing is the run's failure.
    std::expected<const TargetFolder*, CallFailure> folder(const std::string& path);
    // Lists `root` and every folder below it, into the md5 index.
    std::expected<void, CallFailure> load_tree(const std::string& root);
    // Paths of indexed files with this md5 that lie below `dir`.
    std::vector<std::string> copies_below(const std::string& md5, const std::string& dir) const;
    // mkdir -p: each missing folder from the task's target down is made.
    std::expected<void, CallFailure> ensure_dir(const std::string& path, CallSite check, CallSite create);
    // Folders whose listing was incomplete, and marking a tree that could not be read.
    const std::vector<std::string>& incomplete_folders() const { return incomplete_; }
    void distrust(const std::string& root) { distrusted_.push_back(root); }
    // Whether `dir` lies in no tree that could not be read.
    bool trusted(const std::string& dir) const;
    // After a transfer the folder's listing is stale.
    void forget(const std::string& path) { folders_.erase(path); }

private:
    SyncRun& run_;
    std::unordered_map<std::string, TargetFolder> folders_;
    std::vector<std::string> incomplete_;
    std::vector<std::string> distrusted_;
    std::unordered_set<std::string> present_;  // folders known to exist
    std::unordered_set<std::string> indexed_;  // folders already in the md5 index
    std::unordered_map<std::string, std::vector<std::string>> by_md5_;
};

}  // namespace vextral::baidu_sync::executor
