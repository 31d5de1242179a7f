// One notice when a drive session has expired, however many pages notice it.
import { useEffect } from 'react';
import { App, Button, notification as staticNotification } from 'antd';
import type { NotificationInstance } from 'antd/es/notification/interface';
import { dispatchWindowEvent, listen, WindowEvent } from '../bridge';

export const SESSION_EXPIRED_ERRNO = -6;
export const NOTICE_INTERVAL_MS = 5000;
const DEFAULT_TEXT = '百度网盘 Cookie 已失效，请重新登录';

let notifier: NotificationInstance = staticNotification;
let lastShownAt = 0;
let noticeCount = 0;

function showNotice(text: string): void {
  const key = `session-expired-${++noticeCount}`;
  notifier.warning({
    key,
    message: '账户会话已过期',
    description: text,
    actions: (
      <Button
        type="primary"
        size="small"
        onClick={() => {
          notifier.destroy(key);
          dispatchWindowEvent(WindowEvent.navigateToAccountManagement);
        }}
      >
        前往账户管理
      </Button>
    ),
  });
  dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
}

// Many requests of one page fail together when a session expires; the user
// is told once.
export function showSessionExpiredNotice(): void {
  const now = Date.now();
  if (now - lastShownAt < NOTICE_INTERVAL_MS) return;
  lastShownAt = now;
  showNotice(DEFAULT_TEXT);
}

export function handleSessionExpiredErrno(errno: number): boolean {
  if (errno !== SESSION_EXPIRED_ERRNO) return false;
  showSessionExpiredNotice();
  return true;
}

export function isSessionExpiredError(error: unknown): boolean {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : null;
  return text !== null && /SESSION_EXPIRED|Cookie|cookie/.test(text);
}

interface SessionExpiredPayload {
  message?: string;
}

// The back end's own expiry reports are each shown, with the back end's text.
export function useSessionExpiredListener(): void {
  const { notification } = App.useApp();
  useEffect(() => {
    notifier = notification;
    const unlisten = listen<SessionExpiredPayload>('baidu-session-expired', ({ payload }) => {
      showNotice(typeof payload?.message === 'string' ? payload.message : DEFAULT_TEXT);
    });
    return () => {
      void unlisten.then((stop) => stop());
    };
  }, [notification]);
}
