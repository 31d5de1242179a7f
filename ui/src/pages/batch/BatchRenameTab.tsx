import { memo, useState } from 'react';
import { Button, Checkbox, Radio } from 'antd';
import { EditOutlined } from '@ant-design/icons';
import { useBatchOperations } from '../../providers/BatchOperationsProvider';
import type { RenameRule } from '../../providers/BatchOperationsProvider';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { batchApi } from './batchApi';
import { effectiveRules } from './batchOptions';
import { BatchHistoryDrawer } from './BatchHistoryDrawer';
import { BatchSectionCard } from './BatchSectionCard';
import { BatchTaskLayout } from './BatchTaskLayout';
import { regexProblem, RenameRuleEditor } from './RenameRuleEditor';
import { SourceFilesCard, TooltipText } from './SourceFilesCard';
import { useBatchTaskWithProgress } from './useBatchTask';
import { useStartTask } from './useStartTask';

// The back end numbers the rules it was sent, which leave out the empty ones;
// its refusal "规则N的正则表达式无效: …" goes under the rule it names.
export function ruleRefusals(rules: RenameRule[], reason: string): Record<number, string> {
  const named = reason.match(/^规则(\d+)的正则表达式无效: /);
  if (!named) return {};
  const sent = rules.flatMap((rule, index) => (rule.pattern.trim() !== '' ? [index] : []));
  const index = sent[Number(named[1]) - 1];
  return index === undefined ? {} : { [index]: reason };
}

export function BatchRenameTab() {
  const form = useBatchOperations();
  const task = useBatchTaskWithProgress('rename');
  const start = useStartTask(task.startTask);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [refusals, setRefusals] = useState<Record<number, string>>({});
  const running = task.isRunning;

  const invalidRule = form.renameRules.findIndex((rule) => regexProblem(rule) !== null);
  const onStart = () => start({
    check: () => (form.renameSourceFiles.length === 0 ? '请先选择源文件'
      : effectiveRules(form.renameRules).length === 0 ? '请至少配置一条有效的重命名规则'
        : invalidRule >= 0 ? `规则${invalidRule + 1}的正则表达式无效` : null),
    run: (a) => batchApi.batchRenameFiles(a, { sourcePaths: form.renameSourceFiles.map((f) => f.path),
      rules: effectiveRules(form.renameRules), options: { recursive: form.renameRecursive, target_type: form.renameTargetType } }),
    successMessage: '批量重命名任务已启动',
    failurePrefix: '启动批量重命名失败:',
    onRefused: (reason) => setRefusals(ruleRefusals(form.renameRules, reason)),
  });

  return (
    <BatchTaskLayout logs={task.logs} isRunning={running} onClearLogs={task.clearLogs} progress={task.progress}
      elapsed={task.elapsed}
      actions={<>
        <Button type="primary" size="small" loading={running} disabled={running} onClick={onStart}>开始重命名</Button>
        {/* A long move or rename must be stoppable as well, not only a copy. */}
        {running && <Button danger size="small" onClick={task.stopTask}>取消</Button>}
      </>}
      historyButton={<Button size="small" onClick={() => setHistoryOpen(true)}>历史</Button>}>
      <RenameForm running={running} refusals={refusals} onRefusalsSeen={setRefusals} />
      <BatchHistoryDrawer open={historyOpen} onClose={() => setHistoryOpen(false)} operationType="rename" />
    </BatchTaskLayout>
  );
}

// The sources and the rules. A run's log lines and its clock redraw the tab
// every few tenths of a second; the form is drawn again only when it or the
// running flag changes, so that typing stays quick during a long run.
const RenameForm = memo(function RenameForm({ running, refusals, onRefusalsSeen }: {
  running: boolean; refusals: Record<number, string>; onRefusalsSeen: (refusals: Record<number, string>) => void;
}) {
  const form = useBatchOperations();
  const { currentAccount } = useFileManagement();
  const editRules = (rules: RenameRule[]) => {
    onRefusalsSeen({});
    form.setRenameRules(rules);
  };
  return (
    <>
      <SourceFilesCard description="选择要重命名的文件或文件夹" files={form.renameSourceFiles}
        onChange={form.setRenameSourceFiles} disabled={running} account={currentAccount}>
        <div className="batch-rename-options">
          <Checkbox checked={form.renameRecursive} disabled={running}
            onChange={(e) => form.setRenameRecursive(e.target.checked)}>递归处理子文件（从最深层开始）</Checkbox>
          <TooltipText text="开启后同时处理所有子目录中的文件，按从深层到浅层的顺序执行，避免路径变更影响后续操作" />
        </div>
        <div className="batch-rename-options">
          <Radio.Group size="small" value={form.renameTargetType} disabled={running}
            onChange={(e) => form.setRenameTargetType(e.target.value)}
            options={[{ value: 'all', label: '全部' }, { value: 'dirs_only', label: '仅目录' },
              { value: 'files_only', label: '仅文件' }]} />
          <TooltipText text="选择重命名操作的作用范围" />
        </div>
      </SourceFilesCard>
      <BatchSectionCard title="重命名规则" description="按顺序执行，支持替换、正则、前后缀等" icon={<EditOutlined />}>
        <RenameRuleEditor rules={form.renameRules} onChange={editRules} disabled={running}
          refusals={refusals} />
      </BatchSectionCard>
    </>
  );
});
