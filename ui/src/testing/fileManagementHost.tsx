// A FileManagementProvider holding one chosen account, for page tests; its
// bdstoken answers when the test says so.
import { useEffect, type ReactNode } from 'react';
import { App, ConfigProvider } from 'antd';
import { FileManagementProvider, useFileManagement } from '../providers/FileManagementProvider';
import type { BaiduAccount } from '../types/drive';

export const TEST_ACCOUNT: BaiduAccount = {
  uk: 1001, username: 'alice', photo: null, bduss: 'B', stoken: 'S', last_login_at: 0, created_at: 0, updated_at: 0,
  is_active: 1,
};

function Choose({ account, children }: { account: BaiduAccount | null; children: ReactNode }) {
  const { setCurrentAccount } = useFileManagement();
  useEffect(() => { setCurrentAccount(account); }, [account, setCurrentAccount]);
  return <>{children}</>;
}

export function FileManagementHost({ account = TEST_ACCOUNT, bdstoken, children }: {
  account?: BaiduAccount | null; bdstoken: Promise<string>; children: ReactNode;
}) {
  // Without motion: menus, dialogs and messages appear at once, which keeps the tests short.
  return (
    <ConfigProvider theme={{ token: { motion: false } }}>
      <App>
        <FileManagementProvider services={{ getBdstoken: () => bdstoken, getActiveAccounts: async () => [] }}>
          <Choose account={account}>{children}</Choose>
        </FileManagementProvider>
      </App>
    </ConfigProvider>
  );
}
