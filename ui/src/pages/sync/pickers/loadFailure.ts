// How the pickers report a failed load: expired cookies get the one notice of
// the accounts, anything else a toast with its text.
import { handleSessionExpiredErrno, isSessionExpiredError, showSessionExpiredNotice } from '../../../accounts/sessionExpired';
import { DriveErrnoError } from '../sourcePaging';

export function reportLoadFailure(error: unknown, fallback: string, toast: (text: string) => void): void {
  if (error instanceof DriveErrnoError) {
    if (!handleSessionExpiredErrno(error.errno)) toast(error.message);
    return;
  }
  if (isSessionExpiredError(error)) {
    showSessionExpiredNotice();
    return;
  }
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  toast(text || fallback);
}
