// One tab of the auto-sync page: the task table, the live log under it, and
// the form and history dialogs.
import { memo } from 'react';
import type { BaiduAccount } from '../../types/drive';
import { SyncHistoryModal } from './SyncHistoryModal';
import { SyncLogViewer } from './SyncLogViewer';
import { SyncTaskForm } from './SyncTaskForm';
import { SyncTaskTable } from './SyncTaskTable';
import type { SyncType } from './types';
import { useBaiduSyncTasks } from './useBaiduSyncTasks';

// A live log line changes only the log: the table, whose properties stay the
// same meanwhile, is not drawn again for it.
const TaskTable = memo(SyncTaskTable);

export function SyncTaskPanel({ syncType, accounts, refreshTrigger }: {
  syncType: SyncType; accounts?: BaiduAccount[]; refreshTrigger?: number;
}) {
  const state = useBaiduSyncTasks({ syncType, externalAccounts: accounts, refreshTrigger });
  return (
    <div className="sync-panel">
      <div className="sync-panel-table">
        <TaskTable tasks={state.tasks} accounts={state.accounts} loading={state.loading}
          activeLogTaskId={state.activeLogTaskId} onCreate={state.handleCreate} onReload={state.loadTasks}
          onEdit={state.handleEdit} onDuplicate={state.handleDuplicate} onToggleLog={state.handleToggleTaskLog}
          onViewHistory={state.handleViewLogs} onReorder={state.handleReorder} />
      </div>
      {state.activeLogTaskId && (
        <SyncLogViewer logs={state.activeLogs} isRunning={state.isRunning} onClear={state.handleClearLogs}
          onClose={state.handleCloseLogViewer} height={280} />
      )}
      <SyncTaskForm visible={state.formVisible} task={state.editingTask} syncType={syncType}
        onClose={state.handleCloseForm} onSaved={state.handleSaved} />
      <SyncHistoryModal visible={state.historyVisible} task={state.historyTask} onClose={state.handleCloseHistory} />
    </div>
  );
}
