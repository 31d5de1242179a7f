// The accounts page: every stored drive account, added, logged out, reactivated or deleted here.
import { useCallback, useEffect, useState } from 'react';
import { App, Button, Spin } from 'antd';
import { PlusOutlined, SyncOutlined } from '@ant-design/icons';
import { onWindowEvent, WindowEvent } from '../../bridge';
import { getBaiduAccounts } from '../../db/database';
import { useAccountsAtStart } from '../../accounts/accountsAtStart';
import type { Answering } from '../../common/answering';
import type { ProviderTab } from '../../app/pageIds';
import type { BaiduAccount } from '../../types/drive';
import { AccountCards } from './AccountCards';
import { AddAccountModal } from './AddAccountModal';
import { useBusy } from '../../common/useBusy';

export default function AccountManagement({ activeProviderTab = 'baidu' }: { activeProviderTab?: ProviderTab }) {
  const { message } = App.useApp();
  const readAtStart = useAccountsAtStart('accounts-page');
  // Rows read at start that have come are in the page's first frame.
  const [accounts, setAccounts] = useState<BaiduAccount[]>(() => readAtStart?.answer() ?? []);
  const [loading, whileLoading] = useBusy();
  const [dialogOpen, setDialogOpen] = useState(false);

  // `read`: the read of start, for the first load; when it has answered already
  // the list shows in the same turn, without a spinner in between.
  const loadAccounts = useCallback(async (read: Answering<BaiduAccount[]> | null = null) => {
    console.log('[AccountManagement] 开始加载账户列表...');
    const answered = read?.answer() ?? null;
    await whileLoading(async () => {
      try {
        const rows = answered ?? (await (read?.promise ?? getBaiduAccounts()));
        console.log('[AccountManagement] 加载成功，账户数量:', rows.length);
        setAccounts(rows);
      } catch (error) {
        console.error('[AccountManagement] 加载账户列表失败:', error);
        message.error('加载账户列表失败');
      }
    }, { quiet: answered !== null });
  }, [message, whileLoading]);

  useEffect(() => {
    void loadAccounts(readAtStart);
    const stopActivated = onWindowEvent(WindowEvent.accountManagementActivated, () => void loadAccounts());
    const stopOpen = onWindowEvent(WindowEvent.openAddAccountModal, () => setDialogOpen(true));
    return () => {
      stopActivated();
      stopOpen();
    };
  }, [loadAccounts, readAtStart]);

  const closeDialog = useCallback(() => setDialogOpen(false), []);
  const added = useCallback(() => {
    setDialogOpen(false);
    void loadAccounts();
  }, [loadAccounts]);

  if (activeProviderTab !== 'baidu') {
    return (
      <div style={{ height: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 16, color: '#9ca3af' }}>
        夸克网盘账户管理即将上线
      </div>
    );
  }
  return (
    <div style={{ height: '100%', display: 'flex', flexDirection: 'column', padding: 16 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <h2 style={{ fontSize: 'var(--fs-xl)', fontWeight: 600, margin: 0 }}>百度网盘账户</h2>
        <div style={{ display: 'flex', gap: 8 }}>
          <Button size="small" icon={<SyncOutlined spin={loading} />} onClick={() => void loadAccounts()}>
            刷新全部
          </Button>
          <Button size="small" type="primary" icon={<PlusOutlined />} onClick={() => setDialogOpen(true)}>
            添加账户
          </Button>
        </div>
      </div>
      <Spin spinning={loading} wrapperClassName="account-management__cards" style={{ flex: 1 }}>
        <AccountCards accounts={accounts} onRefresh={() => void loadAccounts()} onRelogin={() => setDialogOpen(true)} />
      </Spin>
      <AddAccountModal visible={dialogOpen} onCancel={closeDialog} onSuccess={added} />
    </div>
  );
}
