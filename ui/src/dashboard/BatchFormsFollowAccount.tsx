// Sources and targets picked on the batch page are paths of one account: when
// the title bar switches to another account they are cleared, so a task never
// runs with one account's paths in another account's drive.
import { useEffect, useRef } from 'react';
import { App } from 'antd';
import { useBatchOperations } from '../providers/BatchOperationsProvider';
import { useFileManagement } from '../providers/FileManagementProvider';

export function BatchFormsFollowAccount() {
  const { message } = App.useApp();
  const { currentAccount } = useFileManagement();
  const { resetForms } = useBatchOperations();
  // The account the forms were filled for: the last one that was current.
  const owner = useRef<number | null>(null);
  const uk = currentAccount?.uk ?? null;

  useEffect(() => {
    if (uk === null) return;
    const switched = owner.current !== null && owner.current !== uk;
    owner.current = uk;
    if (switched && resetForms()) message.info('已切换账户，已清空为原账户选择的文件和文件夹');
  }, [uk, resetForms, message]);

  return null;
}
