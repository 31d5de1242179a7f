// What the files page shows when one of its listings fails: the expiry notice
// for an expired session, otherwise the page's error text (and the console
// line for a refused call).
import type { MessageInstance } from 'antd/es/message/interface';
import { handleSessionExpiredErrno, isSessionExpiredError, showSessionExpiredNotice } from '../../accounts/sessionExpired';
import type { ListingFailure } from '../../drive/usePagedListing';

export function reportListingFailure(failure: ListingFailure, message: MessageInstance, text: string,
  consolePrefix: string): void {
  if ('errno' in failure) {
    if (!handleSessionExpiredErrno(failure.errno)) message.error(text);
  } else if (isSessionExpiredError(failure.error)) {
    showSessionExpiredNotice();
  } else {
    console.error(consolePrefix, failure.error);
    message.error(text);
  }
}
