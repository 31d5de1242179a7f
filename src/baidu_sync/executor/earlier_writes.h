#pragma once
// Writes an earlier run of the task could not see to their end (a deletion, a
// transfer or a rename whose answer was lost, one whose drive task a stop left
// running, one booked before the process ended): settled at the start of the
// next run by what the target holds now. A deletion whose path is gone is
// deleted; a transfer whose file is there is saved; a rename whose old name
// is gone and new name there is renamed; any other is failed. The earlier
// run's record and counts change with it; this run does not count them.

#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/sync_db.h"

namespace vextral::baidu_sync::executor {

// A folder that cannot be read leaves its records unconfirmed for a later run.
void settle_earlier_writes(SyncRun& run, BaiduSyncDb& db);

}  // namespace vextral::baidu_sync::executor
