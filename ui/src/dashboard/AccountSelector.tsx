// The title bar's account switch. Until the accounts page and its store land it
// offers only the way to add an account.
import { Button } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import { dispatchWindowEvent, WindowEvent } from '../bridge';

export const ADD_ACCOUNT_DELAY_MS = 100;

export function startAddAccountFlow(): void {
  dispatchWindowEvent(WindowEvent.navigateToAccountManagement);
  setTimeout(() => dispatchWindowEvent(WindowEvent.openAddAccountModal), ADD_ACCOUNT_DELAY_MS);
}

export function AccountSelector({ disabled }: { disabled: boolean }) {
  if (disabled) {
    return <span style={{ fontSize: 12, padding: '0 8px', color: 'var(--color-text-muted)' }}>后续支持</span>;
  }
  return (
    <Button size="small" type="dashed" icon={<PlusOutlined />} style={{ fontSize: 12, height: 26 }} onClick={startAddAccountFlow}>
      添加百度网盘账户
    </Button>
  );
}
