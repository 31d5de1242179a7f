// The start path shared by the tabs: the checks, the command, then the task state.
import { useRef } from 'react';
import { App } from 'antd';
import { useFileManagement } from '../../providers/FileManagementProvider';

export interface StartPlan {
  check: () => string | null;
  run: (account: { bduss: string; stoken: string; bdstoken: string }) => Promise<string>;
  successMessage: string;
  failurePrefix: string;
}

export function useStartTask(startTask: (id: string) => void) {
  const { message } = App.useApp();
  const { currentAccount, bdstoken } = useFileManagement();
  const account = currentAccount ? { bduss: currentAccount.bduss, stoken: currentAccount.stoken, bdstoken } : null;
  // The start button is only disabled once the task runs; a second click while
  // the command is still answering would start the same task twice.
  const pending = useRef(false);

  return async (plan: StartPlan) => {
    if (pending.current) return;
    const problem = !account || !bdstoken ? '请先选择账户' : plan.check();
    if (problem || !account) {
      message.error(problem ?? '请先选择账户');
      return;
    }
    pending.current = true;
    try {
      const id = await plan.run(account);
      startTask(id);
      message.success(plan.successMessage);
    } catch (error) {
      console.error(plan.failurePrefix, error);
      message.error('启动任务失败');
    } finally {
      pending.current = false;
    }
  };
}
