import { useState } from 'react';
import { Button, Tag } from 'antd';
import { FolderAddOutlined } from '@ant-design/icons';
import { useBatchOperations } from '../../providers/BatchOperationsProvider';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { batchApi } from './batchApi';
import { mergeDirs, typedOptions } from './batchOptions';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { BatchSectionCard } from './BatchSectionCard';
import { BatchTaskLayout } from './BatchTaskLayout';
import { ConflictCard } from './ConflictSelect';
import { DriveFilePickerModal } from './DriveFilePickerModal';
import { FileTypeFilter, SourceFilesCard } from './SourceFilesCard';
import { useBatchTaskWithProgress } from './useBatchTask';
import { useStartTask } from './useStartTask';

export function BatchCopyTab() {
  const form = useBatchOperations();
  const { currentAccount } = useFileManagement();
  const task = useBatchTaskWithProgress('copy');
  const start = useStartTask(task.startTask);
  const [picking, setPicking] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;
  const bduss = currentAccount?.bduss ?? '';
  const stoken = currentAccount?.stoken ?? '';

  const onStart = () => start({
    check: () => (form.copySourceFiles.length === 0 ? '请先选择源文件'
      : form.copyTargetDirs.length === 0 ? '请至少添加一个目标文件夹' : null),
    run: (a) => batchApi.batchCopyFiles(a.bduss, a.stoken, a.bdstoken, form.copySourceFiles.map((f) => f.path),
      form.copyTargetDirs, typedOptions(form.copyFileTypes), form.copyConflictAction),
    successMessage: '批量复制任务已启动',
    failurePrefix: '启动批量复制失败:',
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running} onClick={onStart}>开始复制</Button>
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <SourceFilesCard description="选择要复制的文件或文件夹" files={form.copySourceFiles}
        onChange={form.setCopySourceFiles} disabled={running} bduss={bduss} stoken={stoken} pickerTitle="选择源文件">
        <FileTypeFilter value={form.copyFileTypes} onChange={form.setCopyFileTypes} disabled={running} />
      </SourceFilesCard>
      <BatchSectionCard title="目标文件夹" description="可选择多个目标文件夹" icon={<FolderAddOutlined />}>
        <Button size="small" disabled={running} onClick={() => setPicking(true)}>选择目标文件夹</Button>
        <div className="batch-tags">
          {form.copyTargetDirs.length === 0 ? <span className="batch-muted">尚未添加目标文件夹</span>
            : form.copyTargetDirs.map((dir) => (
              <Tag key={dir} closable={!running}
                onClose={() => form.setCopyTargetDirs(form.copyTargetDirs.filter((d) => d !== dir))}>{dir}</Tag>
            ))}
        </div>
      </BatchSectionCard>
      <ConflictCard value={form.copyConflictAction} onChange={form.setCopyConflictAction} disabled={running} allowOverwrite />
      <DriveFilePickerModal visible={picking} bduss={bduss} stoken={stoken} multiSelect filterType="dirs_only"
        title="选择目标文件夹" onCancel={() => setPicking(false)}
        onConfirm={(selected) => {
          form.setCopyTargetDirs(mergeDirs(form.copyTargetDirs, selected.map((f) => f.path)));
          setPicking(false);
        }} />
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType="copy" />
    </BatchTaskLayout>
  );
}
