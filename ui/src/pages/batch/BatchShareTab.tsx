// Bulk sharing: one link for every item of the chosen folders, with the links
// listed as they come and copied one by one or all at once.
import { useRef, useState } from 'react';
import { Button, Input, Radio } from 'antd';
import { SettingOutlined } from '@ant-design/icons';
import { useBatchOperations } from '../../providers/BatchOperationsProvider';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { batchApi } from './batchApi';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { BatchSectionCard } from './BatchSectionCard';
import { BatchTaskLayout } from './BatchTaskLayout';
import { ShareResultsCard } from './ShareResultsCard';
import { customPasswordProblem, type BatchShareItemResult } from './shareResults';
import { SwitchRow, TargetDirsCard } from './TargetDirsCard';
import { useBatchTaskWithProgress } from './useBatchTask';
import { useStartTask } from './useStartTask';

const PERIODS = [
  { value: 1, label: '1天' }, { value: 7, label: '7天' }, { value: 30, label: '30天' },
  { value: 365, label: '365天' }, { value: 0, label: '永久' },
];

export function BatchShareTab() {
  const form = useBatchOperations();
  const { currentAccount } = useFileManagement();
  // The results of the task shown, kept by the task store: a tab that mounts
  // again gets them all once more. Results are only events; a task restored
  // from the history shows those that still come.
  const [shown, setShown] = useState<{ taskId: string | null; results: BatchShareItemResult[] }>(
    { taskId: null, results: [] });
  const taskIdRef = useRef<string | null>(null);
  const task = useBatchTaskWithProgress('share', (payload) => {
    const taskId = taskIdRef.current;
    const result = payload as BatchShareItemResult;
    setShown((s) => (s.taskId === taskId ? { taskId, results: [...s.results, result] } : { taskId, results: [result] }));
  }, ['batch-share-result']);
  taskIdRef.current = task.taskId;
  const results = shown.taskId === task.taskId ? shown.results : [];
  const start = useStartTask(task.startTask);
  const [historyOpen, setHistoryOpen] = useState(false);
  const running = task.isRunning;
  const { shareTargetDirs: targetDirs, shareRecursiveDirs: recursiveDirs, shareRecursiveFiles: recursiveFiles,
    sharePeriod: period, sharePwdMode: pwdMode, shareCustomPwd: customPwd } = form;

  const onStart = () => start({
    check: () => (targetDirs.length === 0 ? '请至少选择一个目标目录'
      : pwdMode === 'custom' ? customPasswordProblem(customPwd) : null),
    run: (a) => batchApi.batchShareFiles(a, { targetDirs, recursiveDirs, recursiveFiles, sharePeriod: period,
      sharePwd: pwdMode === 'custom' ? customPwd : '' }),
    successMessage: '批量分享任务已启动',
    failurePrefix: '启动批量分享失败:',
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running} onClick={onStart}>开始分享</Button>
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <TargetDirsCard description="选择要分享的目录，扫描后为每个项目创建分享链接" buttonText="选择目录"
        dirs={targetDirs} onChange={form.setShareTargetDirs} disabled={running}
        account={currentAccount}>
        <SwitchRow label="递归子目录" checked={recursiveDirs} onChange={form.setShareRecursiveDirs} disabled={running} />
        <SwitchRow label="递归文件" checked={recursiveFiles} onChange={form.setShareRecursiveFiles} disabled={running} />
      </TargetDirsCard>
      <BatchSectionCard title="分享设置" description="设置分享有效期和提取密码" icon={<SettingOutlined />}>
        <div className="batch-radio-row">
          <span>有效期</span>
          <Radio.Group size="small" optionType="button" value={period} disabled={running} options={PERIODS}
            onChange={(e) => form.setSharePeriod(e.target.value as number)} />
        </div>
        <div className="batch-radio-row">
          <span>密码方式</span>
          <Radio.Group size="small" optionType="button" value={pwdMode} disabled={running}
            options={[{ value: 'random', label: '随机' }, { value: 'custom', label: '自定义' }]}
            onChange={(e) => form.setSharePwdMode(e.target.value as 'random' | 'custom')} />
        </div>
        {pwdMode === 'custom' && (
          <div className="batch-radio-row">
            <span>自定义密码</span>
            <Input size="small" style={{ width: 120 }} maxLength={4} placeholder="输入4位密码" value={customPwd}
              disabled={running} onChange={(e) => form.setShareCustomPwd(e.target.value)} />
          </div>
        )}
      </BatchSectionCard>
      {results.length > 0 && <ShareResultsCard results={results} />}
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType="share" />
    </BatchTaskLayout>
  );
}
