import { useEffect } from 'react';
import { App, Button } from 'antd';
import { dispatchWindowEvent, listen, WindowEvent } from '../bridge';

interface SessionExpiredPayload {
  message?: string;
}

// A drive account's cookies expired: tell the user, offer the accounts page,
// and let every account list read the accounts again.
export function useSessionExpiredNotice(): void {
  const { notification } = App.useApp();
  useEffect(() => {
    const unlisten = listen<SessionExpiredPayload>('baidu-session-expired', ({ payload }) => {
      const key = `session-expired-${Date.now()}`;
      notification.warning({
        key,
        message: '账户会话已过期',
        description: typeof payload?.message === 'string' ? payload.message : undefined,
        actions: (
          <Button
            type="primary"
            size="small"
            onClick={() => {
              notification.destroy(key);
              dispatchWindowEvent(WindowEvent.navigateToAccountManagement);
            }}
          >
            前往账户管理
          </Button>
        ),
      });
      dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
    });
    return () => {
      void unlisten.then((stop) => stop());
    };
  }, [notification]);
}
