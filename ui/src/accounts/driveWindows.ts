// The drive's login window and the account browser windows are windows of the
// desktop shell; a page in an ordinary browser (headless mode) cannot have them.
// The texts are the back end's own refusals, shown before anything is tried.
import { isDesktopShell } from '../bridge';

export const NO_LOGIN_WINDOW = '无头模式下无法打开登录窗口，请改用粘贴 Cookie 的方式添加账号';
export const NO_BROWSER_WINDOW = '无头模式下无法打开浏览器窗口';

export const canOpenDriveWindows = (): boolean => isDesktopShell();
