// The start path shared by the tabs: the checks, the command, then the task state.
import { useRef } from 'react';
import { App } from 'antd';
import { errorText } from '../../bridge/errorText';
import { useFileManagement } from '../../providers/FileManagementProvider';
import type { DriveAccountWith } from '../../types/drive';
import type { StartGuard } from './useBatchTask';

export interface StartPlan {
  check: () => string | null;
  run: (account: DriveAccountWith<'bdstoken'>) => Promise<string>;
  successMessage: string;
  failurePrefix: string;
  // Asked after the checks pass and before anything is sent; false sends nothing.
  confirm?: () => Promise<boolean>;
  // The refusal's own text, for a tab that shows it beside the field it names.
  onRefused?: (reason: string) => void;
}

// A tab cannot start a second task while its first still runs or is being
// started: the button is disabled then, and a click that still gets through
// (a double click while the start command answers) is refused here.
export function useStartTask(startTask: ((id: string) => void) & Partial<StartGuard>) {
  const { message } = App.useApp();
  const { currentAccount, bdstoken } = useFileManagement();
  const account = currentAccount ? { ...currentAccount, bdstoken } : null;
  const pending = useRef(false);
  const begin = () => {
    if (startTask.beginStart) return startTask.beginStart();
    if (pending.current) return false;
    pending.current = true;
    return true;
  };
  const end = () => {
    if (startTask.endStart) startTask.endStart();
    else pending.current = false;
  };

  return async (plan: StartPlan) => {
    if (startTask.isBusy?.() ?? pending.current) return;
    const problem = !account || !bdstoken ? '请先选择账户' : plan.check();
    if (problem || !account) {
      message.error(problem ?? '请先选择账户');
      return;
    }
    if (plan.confirm && !(await plan.confirm())) return;
    if (!begin()) return;
    try {
      const id = await plan.run(account);
      startTask(id);
      message.success(plan.successMessage);
    } catch (error) {
      console.error(plan.failurePrefix, error);
      const reason = errorText(error);
      plan.onRefused?.(reason);
      message.error(reason ? `启动任务失败: ${reason}` : '启动任务失败');
    } finally {
      end();
    }
  };
}
