// Announcements, the crash-report dialog and the update check arrive with the
// maker-service client; until then these mount nothing of their own.
import type { ReactNode } from 'react';

export function AnnouncementProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

export function AnnouncementPopup() {
  return null;
}

export function CrashReportDialog() {
  return null;
}
