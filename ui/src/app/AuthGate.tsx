// Decides what fills the window: the loading screen, the sign-in page, the
// terms, or the dashboard.
import { useEffect, useRef, useState } from 'react';
import { useAuth } from '../auth/AuthContext';
import { LoginPage } from '../auth/LoginPage';
import { DisclaimerModal } from '../auth/DisclaimerModal';
import type { DisclaimerInfo } from '../auth/types';
import { AnnouncementProvider } from '../announcements/AnnouncementProvider';
import { AnnouncementPopup } from '../announcements/AnnouncementPopup';
import { CrashReportDialog } from '../announcements/CrashReportDialog';
import { forgetSessionReads } from '../announcements/readMarks';
import { LoadingScreen } from './LoadingScreen';
import { loadActiveTerms } from './activeTerms';
import { Dashboard } from '../dashboard/Dashboard';

interface TermsState {
  checked: boolean;
  list: DisclaimerInfo[];
  accepted: boolean;
}

const SIGNED_OUT: TermsState = { checked: false, list: [], accepted: false };

export function AuthGate() {
  const { isLoading, isLoggedIn } = useAuth();
  const [terms, setTerms] = useState<TermsState>(SIGNED_OUT);
  // Signed out while the session is still being restored on a page load is
  // no sign-out: the start-up notices read in this run stay read.
  const wasSignedIn = useRef(false);

  useEffect(() => {
    setTerms(SIGNED_OUT);
    if (!isLoggedIn) {
      if (wasSignedIn.current) forgetSessionReads();
      wasSignedIn.current = false;
      return;
    }
    wasSignedIn.current = true;
    let current = true;
    loadActiveTerms()
      .then((list) => current && setTerms({ checked: true, list, accepted: list.length === 0 }))
      .catch(() => current && setTerms({ checked: true, list: [], accepted: true }));
    return () => {
      current = false;
    };
  }, [isLoggedIn]);

  if (isLoading || (isLoggedIn && !terms.checked)) return <LoadingScreen />;
  if (isLoggedIn && terms.accepted) {
    return (
      <AnnouncementProvider>
        <AnnouncementPopup />
        <CrashReportDialog />
        <Dashboard />
      </AnnouncementProvider>
    );
  }
  if (isLoggedIn) {
    return <DisclaimerModal disclaimers={terms.list} onAccept={() => setTerms((t) => ({ ...t, accepted: true }))} />;
  }
  return <LoginPage />;
}

