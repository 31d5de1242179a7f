#pragma once
// The file records of a run on their way to the store. A job's records stay in
// memory only until the job ends; then they go to a temporary file that was
// unlinked as it was made, so a run over a hundred thousand files never holds
// its records whole and leaves nothing behind, whatever way it ends. At the end
// of the run they stream into the store in one transaction.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "baidu_sync/sync_db.h"

namespace vextral::baidu_sync::executor {

class RecordSpool {
public:
    RecordSpool();
    RecordSpool(const RecordSpool&) = delete;
    RecordSpool& operator=(const RecordSpool&) = delete;

    void add(SyncFileRecord record);
    // The records added so far leave memory.
    void flush();
    // All records ever added, in the order added.
    std::size_t count() const { return spooled_ + pending_.size(); }
    // Streams every record into the store; the spool is empty afterwards.
    [[nodiscard]] DbResult<void> store(BaiduSyncDb& db);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;  // none: the records stay in memory
    bool file_failed_ = false;  // a write failed: the file takes no more
    std::vector<SyncFileRecord> pending_;
    std::size_t spooled_ = 0;  // whole lines in the file
};

}  // namespace vextral::baidu_sync::executor
