import { useState } from 'react';
import { Button } from 'antd';
import { FolderAddOutlined } from '@ant-design/icons';
import { useBatchOperations } from '../../providers/BatchOperationsProvider';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { batchApi } from './batchApi';
import { typedOptions } from './batchOptions';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { BatchSectionCard } from './BatchSectionCard';
import { BatchTaskLayout } from './BatchTaskLayout';
import { ConflictCard } from './ConflictSelect';
import { DriveFilePickerModal } from './DriveFilePickerModal';
import { FileTypeFilter, SourceFilesCard } from './SourceFilesCard';
import { useBatchTaskWithProgress } from './useBatchTask';
import { useStartTask } from './useStartTask';

export function BatchMoveTab() {
  const form = useBatchOperations();
  const { currentAccount } = useFileManagement();
  const task = useBatchTaskWithProgress('move');
  const start = useStartTask(task.startTask);
  const [picking, setPicking] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;
  const bduss = currentAccount?.bduss ?? '';
  const stoken = currentAccount?.stoken ?? '';

  const onStart = () => start({
    check: () => (form.moveSourceFiles.length === 0 ? '请先选择源文件'
      : form.moveTargetDir === '' ? '请选择目标文件夹' : null),
    run: (a) => batchApi.batchMoveFiles(a.bduss, a.stoken, a.bdstoken, form.moveSourceFiles.map((f) => f.path),
      form.moveTargetDir, typedOptions(form.moveFileTypes), form.moveConflictAction),
    successMessage: '批量移动任务已启动',
    failurePrefix: '启动批量移动失败:',
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running} onClick={onStart}>开始移动</Button>
        {/* A long move or rename must be stoppable as well, not only a copy. */}
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <SourceFilesCard description="选择要移动的文件或文件夹" files={form.moveSourceFiles}
        onChange={form.setMoveSourceFiles} disabled={running} bduss={bduss} stoken={stoken} pickerTitle="选择源文件">
        <FileTypeFilter value={form.moveFileTypes} onChange={form.setMoveFileTypes} disabled={running} />
      </SourceFilesCard>
      <BatchSectionCard title="目标文件夹" description="选择一个目标文件夹" icon={<FolderAddOutlined />}>
        <Button size="small" disabled={running} onClick={() => setPicking(true)}>选择目标文件夹</Button>
        <div>当前选择: {form.moveTargetDir ? <b>{form.moveTargetDir}</b> : '未选择'}</div>
      </BatchSectionCard>
      <ConflictCard value={form.moveConflictAction} onChange={form.setMoveConflictAction} disabled={running} allowOverwrite={false} />
      <DriveFilePickerModal visible={picking} bduss={bduss} stoken={stoken} multiSelect={false} filterType="dirs_only"
        title="选择目标文件夹" onCancel={() => setPicking(false)}
        onConfirm={(selected) => {
          if (selected[0]) form.setMoveTargetDir(selected[0].path);
          setPicking(false);
        }} />
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType="move" />
    </BatchTaskLayout>
  );
}
