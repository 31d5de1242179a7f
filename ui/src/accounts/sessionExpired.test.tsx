// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notification } from 'antd';

let warnings: ReturnType<typeof vi.spyOn>;
let updates = 0;
const countUpdate = () => updates++;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  warnings = vi.spyOn(notification, 'warning').mockImplementation(() => undefined);
  updates = 0;
  window.addEventListener('baidu-accounts-updated', countUpdate);
});

afterEach(() => {
  window.removeEventListener('baidu-accounts-updated', countUpdate);
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.resetModules();
});

describe('session-expired notice', () => {
  it('shows once within 4,999 ms and again at 5,000 ms after the last one shown', async () => {
    const { showSessionExpiredNotice } = await import('./sessionExpired');
    showSessionExpiredNotice();
    vi.setSystemTime(1_000_000 + 4_999);
    showSessionExpiredNotice();
    expect(warnings).toHaveBeenCalledTimes(1);
    expect(updates).toBe(1);
    vi.setSystemTime(1_000_000 + 5_000);
    showSessionExpiredNotice();
    expect(warnings).toHaveBeenCalledTimes(2);
    expect(updates).toBe(2);
    expect(warnings.mock.calls[0][0]).toMatchObject({ message: '账户会话已过期', description: '百度网盘 Cookie 已失效，请重新登录' });
  });

  it('answers errno -6 by showing the notice, and leaves other errnos to the page', async () => {
    const { handleSessionExpiredErrno } = await import('./sessionExpired');
    expect(handleSessionExpiredErrno(-9)).toBe(false);
    expect(warnings).not.toHaveBeenCalled();
    expect(handleSessionExpiredErrno(-6)).toBe(true);
    expect(warnings).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['SESSION_EXPIRED', true],
    ['请求失败: Cookie 无效', true],
    ['the cookie was refused', true],
    [new Error('cookie expired'), true],
    ['网络错误', false],
    [42, false],
    [null, false],
  ])('takes %s as an expired session: %s', async (error, expected) => {
    const { isSessionExpiredError } = await import('./sessionExpired');
    expect(isSessionExpiredError(error)).toBe(expected);
  });
});
