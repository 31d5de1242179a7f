// Inserting advertisement files: the chosen files and folders are copied into
// the chosen folders and, when asked, every folder below them that no keyword
// leaves out.
import { useState } from 'react';
import { Button } from 'antd';
import { SettingOutlined } from '@ant-design/icons';
import { useBatchOperations } from '../../providers/BatchOperationsProvider';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { AdSourcesCard } from './AdSourcesCard';
import { batchApi } from './batchApi';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { BatchSectionCard } from './BatchSectionCard';
import { BatchTaskLayout } from './BatchTaskLayout';
import { ConflictCard } from './ConflictSelect';
import { KeywordField } from './KeywordField';
import { TooltipText } from './SourceFilesCard';
import { SwitchRow, TargetDirsCard } from './TargetDirsCard';
import { useBatchTaskWithProgress } from './useBatchTask';
import { useStartTask } from './useStartTask';

export function BatchInsertAdsTab() {
  const form = useBatchOperations();
  const { currentAccount } = useFileManagement();
  const task = useBatchTaskWithProgress('insert_ads');
  const start = useStartTask(task.startTask);
  const { insertAdItems: ads, insertTargetDirs: targetDirs, insertRecursive: recursive, insertKeywords: keywords,
    insertConflictAction: conflictAction } = form;
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;

  const onStart = () => start({
    check: () => (ads.length === 0 ? '请先选择广告文件或目录'
      : targetDirs.length === 0 ? '请至少选择一个目标目录' : null),
    run: (a) => batchApi.batchInsertAds(a, { sourcePaths: ads.map((f) => f.path), targetDirs, recursive, keywords,
      conflictAction }),
    successMessage: '批量插广告任务已启动',
    failurePrefix: '启动批量插广告失败:',
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running} onClick={onStart}>开始插广告</Button>
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <AdSourcesCard items={ads} onChange={form.setInsertAdItems} disabled={running} account={currentAccount} />
      <TargetDirsCard description="广告将复制到这些目录中" buttonText="选择目标目录" dirs={targetDirs}
        onChange={form.setInsertTargetDirs} disabled={running} account={currentAccount} />
      <BatchSectionCard title="插入设置" description="配置广告插入行为" icon={<SettingOutlined />}>
        <SwitchRow label="递归插入" tooltip="开启后，广告将插入到目标目录的所有子目录中" checked={recursive}
          onChange={form.setInsertRecursive} disabled={running} />
        <KeywordField label="关键词过滤" help={<TooltipText text="目录名包含任一关键词则跳过不插入" />}
          keywords={keywords} onChange={form.setInsertKeywords} disabled={running} color="orange" />
      </BatchSectionCard>
      <ConflictCard value={conflictAction} onChange={form.setInsertConflictAction} disabled={running} allowOverwrite
        description="目标目录存在同名广告时的处理方式" tooltip="当目标目录中已存在同名广告文件时的处理策略" />
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType="insert_ads" />
    </BatchTaskLayout>
  );
}
