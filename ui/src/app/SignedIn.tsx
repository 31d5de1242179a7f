// What fills the window once signed in: the dashboard, with the maker's notices
// over it. A bundle of its own, with the kit's styles of these screens
// generated at build time: the sign-in page neither loads nor evaluates it.
// The kit's frame first: its styles come before these screens' own.
import { KitFrame } from './KitFrame';
import 'virtual:signed-in-kit.css';
import { AnnouncementProvider } from '../announcements/AnnouncementProvider';
import { AnnouncementPopup } from '../announcements/AnnouncementPopup';
import { CrashReportDialog } from '../announcements/CrashReportDialog';
import { DialogTurnsProvider } from '../announcements/useDialogTurn';
import { Dashboard } from '../dashboard/Dashboard';
import type { Answering } from '../common/answering';
import type { BaiduAccount } from '../types/drive';

// `startAccounts`: the stored accounts read at start, for the dashboard of the session held then.
export function SignedIn({ startAccounts }: { startAccounts: Answering<BaiduAccount[]> | null }) {
  return (
    <KitFrame style={{ height: '100%' }}>
      <AnnouncementProvider>
        <DialogTurnsProvider>
          <AnnouncementPopup />
          <CrashReportDialog />
        </DialogTurnsProvider>
        <Dashboard startAccounts={startAccounts} />
      </AnnouncementProvider>
    </KitFrame>
  );
}
