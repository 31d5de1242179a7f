// The copy tab and the move tab: the same form of source files, target folders
// and conflict rule, told apart by how many targets they take and by their words.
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

export type CopyOrMove = 'copy' | 'move';

interface OperationWords {
  // A copy goes to several folders at once, and may overwrite; a move goes to one, and may not.
  severalTargets: boolean;
  start: string;
  started: string;
  startFailed: string;
  sourcesDescription: string;
  targetsDescription: string;
  noTarget: string;
}

const OPERATIONS: Record<CopyOrMove, OperationWords> = {
  copy: {
    severalTargets: true,
    start: '开始复制',
    started: '批量复制任务已启动',
    startFailed: '启动批量复制失败:',
    sourcesDescription: '选择要复制的文件或文件夹',
    targetsDescription: '可选择多个目标文件夹',
    noTarget: '请至少添加一个目标文件夹',
  },
  move: {
    severalTargets: false,
    start: '开始移动',
    started: '批量移动任务已启动',
    startFailed: '启动批量移动失败:',
    sourcesDescription: '选择要移动的文件或文件夹',
    targetsDescription: '选择一个目标文件夹',
    noTarget: '请选择目标文件夹',
  },
};

// The operation's fields of the batch form, under one set of names; a move's
// single target is a list of at most one.
function useOperationForm(operation: CopyOrMove) {
  const form = useBatchOperations();
  if (operation === 'copy') {
    return {
      sources: form.copySourceFiles, setSources: form.setCopySourceFiles,
      fileTypes: form.copyFileTypes, setFileTypes: form.setCopyFileTypes,
      conflict: form.copyConflictAction, setConflict: form.setCopyConflictAction,
      targets: form.copyTargetDirs,
      addTargets: (dirs: string[]) => form.setCopyTargetDirs(mergeDirs(form.copyTargetDirs, dirs)),
      removeTarget: (dir: string) => form.setCopyTargetDirs(form.copyTargetDirs.filter((d) => d !== dir)),
    };
  }
  return {
    sources: form.moveSourceFiles, setSources: form.setMoveSourceFiles,
    fileTypes: form.moveFileTypes, setFileTypes: form.setMoveFileTypes,
    conflict: form.moveConflictAction, setConflict: form.setMoveConflictAction,
    targets: form.moveTargetDir ? [form.moveTargetDir] : [],
    addTargets: (dirs: string[]) => {
      if (dirs[0]) form.setMoveTargetDir(dirs[0]);
    },
    removeTarget: () => form.setMoveTargetDir(''),
  };
}

export function BatchCopyMoveTab({ operation }: { operation: CopyOrMove }) {
  const words = OPERATIONS[operation];
  const form = useOperationForm(operation);
  const { currentAccount } = useFileManagement();
  const task = useBatchTaskWithProgress(operation);
  const start = useStartTask(task.startTask);
  const [picking, setPicking] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;

  const onStart = () => start({
    check: () => (form.sources.length === 0 ? '请先选择源文件' : form.targets.length === 0 ? words.noTarget : null),
    run: (a) => {
      const sourcePaths = form.sources.map((f) => f.path);
      const options = typedOptions(form.fileTypes);
      return operation === 'copy'
        ? batchApi.batchCopyFiles(a, { sourcePaths, targetDirs: form.targets, options, conflictAction: form.conflict })
        : batchApi.batchMoveFiles(a, { sourcePaths, targetDir: form.targets[0], options, conflictAction: form.conflict });
    },
    successMessage: words.started,
    failurePrefix: words.startFailed,
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running} onClick={onStart}>{words.start}</Button>
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <SourceFilesCard description={words.sourcesDescription} files={form.sources}
        onChange={form.setSources} disabled={running} account={currentAccount} pickerTitle="选择源文件">
        <FileTypeFilter value={form.fileTypes} onChange={form.setFileTypes} disabled={running} />
      </SourceFilesCard>
      <BatchSectionCard title="目标文件夹" description={words.targetsDescription} icon={<FolderAddOutlined />}>
        <Button size="small" disabled={running} onClick={() => setPicking(true)}>选择目标文件夹</Button>
        {words.severalTargets ? (
          <div className="batch-tags">
            {form.targets.length === 0 ? <span className="batch-muted">尚未添加目标文件夹</span>
              : form.targets.map((dir) => (
                <Tag key={dir} closable={!running} onClose={() => form.removeTarget(dir)}>{dir}</Tag>
              ))}
          </div>
        ) : (
          <div>当前选择: {form.targets[0] ? <b>{form.targets[0]}</b> : '未选择'}</div>
        )}
      </BatchSectionCard>
      <ConflictCard value={form.conflict} onChange={form.setConflict} disabled={running} allowOverwrite={words.severalTargets} />
      <DriveFilePickerModal visible={picking} account={currentAccount} multiSelect={words.severalTargets}
        filterType="dirs_only" title="选择目标文件夹" onCancel={() => setPicking(false)}
        onConfirm={(selected) => {
          form.addTargets(selected.map((f) => f.path));
          setPicking(false);
        }} />
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType={operation} />
    </BatchTaskLayout>
  );
}
