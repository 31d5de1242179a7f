// Cleaning advertisement files: everything whose name holds a keyword goes,
// in the chosen folders and, when asked, every folder below them.
import { useRef, useState } from 'react';
import { App, Button } from 'antd';
import { DeleteOutlined } from '@ant-design/icons';
import { useBatchOperations } from '../../providers/BatchOperationsProvider';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { batchApi } from './batchApi';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { BatchSectionCard } from './BatchSectionCard';
import { BatchTaskLayout } from './BatchTaskLayout';
import { CleanAdsConfirmContent, type CleanAdsScanState } from './CleanAdsConfirm';
import { errorText } from '../../bridge/errorText';
import { isSessionExpiredError, showSessionExpiredNotice } from '../../accounts/sessionExpired';
import { KeywordField } from './KeywordField';
import { TooltipText } from './SourceFilesCard';
import { SwitchRow, TargetDirsCard } from './TargetDirsCard';
import { useBatchTaskWithProgress } from './useBatchTask';
import { useStartTask } from './useStartTask';

export function BatchCleanAdsTab() {
  const form = useBatchOperations();
  const { currentAccount, bdstoken } = useFileManagement();
  const task = useBatchTaskWithProgress('clean_ads');
  const start = useStartTask(task.startTask);
  const { cleanKeywords: keywords, cleanTargetDirs: targetDirs, cleanRecursive: recursive } = form;
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;
  const { modal } = App.useApp();

  // What the user confirmed: the run deletes these and nothing else.
  const confirmed = useRef<string[]>([]);

  // Deleting is final, so the user sees first exactly what the run will delete:
  // a scan lists the matches, and 确认清理 waits for it.
  const confirm = () => new Promise<boolean>((resolve) => {
    const plan = { keywords, targetDirs, recursive };
    const content = (scan: CleanAdsScanState) => <CleanAdsConfirmContent {...plan} scan={scan} />;
    let answered = false;
    const dialog = modal.confirm({
      title: '确认清理广告？',
      width: 560,
      content: content({ state: 'scanning' }),
      okText: '确认清理',
      okButtonProps: { danger: true, disabled: true },
      cancelText: '取消',
      onOk: () => { answered = true; resolve(true); },
      onCancel: () => { answered = true; resolve(false); },
    });
    const account = currentAccount;
    if (!account) return;
    batchApi.scanCleanAds({ ...account, bdstoken }, { targetDirs, recursive, keywords }).then((scan) => {
      if (answered) return;
      confirmed.current = scan.matches.map((match) => match.path);
      dialog.update({ content: content({ state: 'done', scan }),
        okButtonProps: { danger: true, disabled: scan.matches.length === 0 } });
    }, (error) => {
      if (answered) return;
      if (isSessionExpiredError(error)) showSessionExpiredNotice();
      dialog.update({ content: content({ state: 'failed', reason: errorText(error) }) });
    });
  });

  const onStart = () => start({
    check: () => (keywords.length === 0 ? '请至少添加一个清理关键词'
      : targetDirs.length === 0 ? '请至少选择一个目标目录' : null),
    run: (a) => batchApi.batchCleanAds(a, { targetDirs, recursive, keywords, confirmedPaths: confirmed.current }),
    successMessage: '批量清理广告任务已启动',
    failurePrefix: '启动批量清理广告失败:',
    confirm,
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" danger size="small" loading={running} disabled={running} onClick={onStart}>开始清理</Button>
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <BatchSectionCard title="清理关键词" description="文件或目录名包含任一关键词即会被删除" icon={<DeleteOutlined />}>
        <KeywordField label="广告关键词" help={<TooltipText text="文件或目录名包含任一关键词即会被删除，关键词匹配区分大小写" />}
          keywords={keywords} onChange={form.setCleanKeywords} disabled={running} color="red" emptyHint="尚未添加清理关键词" />
      </BatchSectionCard>
      <TargetDirsCard description="将扫描这些目录中的文件，删除包含关键词的项" buttonText="选择目标目录"
        dirs={targetDirs} onChange={form.setCleanTargetDirs} disabled={running}
        account={currentAccount}>
        <SwitchRow label="递归扫描" tooltip="开启后同时扫描目标目录的所有子目录" checked={recursive}
          onChange={form.setCleanRecursive} disabled={running} />
      </TargetDirsCard>
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType="clean_ads" />
    </BatchTaskLayout>
  );
}
