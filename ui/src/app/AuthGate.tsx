// Decides what fills the window: the loading screen, the sign-in page, the
// terms, or the dashboard.
import { Suspense, useEffect, useRef, useState } from 'react';
import { useAuth } from '../auth/AuthContext';
import { LoginPage } from '../auth/LoginPage';
import type { DisclaimerInfo } from '../auth/types';
import { forgetSessionReads } from '../announcements/readMarks';
import { LoadingScreen } from './LoadingScreen';
import { loadActiveTerms } from './activeTerms';
import type { StartAnswers } from './startAnswers';
import { SIGNED_IN } from './signedInCode';
import { lazyNamed } from '../common/lazyNamed';
import type { Answering } from '../common/answering';
import type { BaiduAccount } from '../types/drive';

// Shown to few users and rarely: loaded when needed, with the signed-in
// screens' code, which brings the kit's styles the terms are drawn with.
const DisclaimerModal = lazyNamed(
  () => Promise.all([import('../auth/DisclaimerModal'), SIGNED_IN.load()]).then(([module]) => module),
  'DisclaimerModal',
);

// Drawn at once when their code has come (asked for at start when a session is
// held); else the loading screen stays while it loads.
function SignedInScreens({ startAccounts }: { startAccounts: Answering<BaiduAccount[]> | null }) {
  const [Screens] = useState(() => SIGNED_IN.loaded ?? SIGNED_IN.lazy);
  return (
    <Suspense fallback={<LoadingScreen />}>
      <Screens startAccounts={startAccounts} />
    </Suspense>
  );
}

interface TermsState {
  checked: boolean;
  list: DisclaimerInfo[];
  accepted: boolean;
}

const SIGNED_OUT: TermsState = { checked: false, list: [], accepted: false };
const termsChecked = (list: DisclaimerInfo[]): TermsState => ({ checked: true, list, accepted: list.length === 0 });

// `start`: the round trips begun at start, whose terms belong to the first sign-in only.
export function AuthGate({ start }: { start?: StartAnswers }) {
  const { isLoading, isLoggedIn } = useAuth();
  const [terms, setTerms] = useState<TermsState>(SIGNED_OUT);
  // Signed out while the session is still being restored on a page load is
  // no sign-out: the start-up notices read in this run stay read.
  const wasSignedIn = useRef(false);
  const startTermsUsed = useRef(false);
  // The accounts read at start belong to the dashboard of the session held at start only.
  const signedOutSinceStart = useRef(false);
  const termsOfStart = () => (startTermsUsed.current ? null : start?.terms ?? null);

  useEffect(() => {
    if (!isLoggedIn) {
      setTerms(SIGNED_OUT);
      if (wasSignedIn.current) {
        signedOutSinceStart.current = true;
        forgetSessionReads();
      }
      wasSignedIn.current = false;
      return;
    }
    wasSignedIn.current = true;
    const ofStart = termsOfStart();
    startTermsUsed.current = true;
    const answered = ofStart?.answer();
    if (answered) {
      // Shown since the render that had the session (below); kept as they are if accepted since.
      setTerms((kept) => (kept.checked ? kept : termsChecked(answered)));
      return;
    }
    setTerms(SIGNED_OUT);
    let current = true;
    (ofStart?.promise ?? loadActiveTerms())
      .then((list) => current && setTerms(termsChecked(list)))
      .catch(() => current && setTerms({ checked: true, list: [], accepted: true }));
    return () => {
      current = false;
    };
  }, [isLoggedIn]);

  // Terms of the start that came while the session was being restored are shown
  // in the same render as the session, not one effect later.
  const startTerms = isLoggedIn && !terms.checked ? termsOfStart()?.answer() : null;
  const shown = startTerms ? termsChecked(startTerms) : terms;
  if (isLoading || (isLoggedIn && !shown.checked)) return <LoadingScreen />;
  if (isLoggedIn && shown.accepted) {
    return <SignedInScreens startAccounts={signedOutSinceStart.current ? null : start?.accounts ?? null} />;
  }
  if (isLoggedIn) {
    return (
      <Suspense fallback={<LoadingScreen />}>
        <DisclaimerModal disclaimers={shown.list} onAccept={() => setTerms({ ...shown, accepted: true })} />
      </Suspense>
    );
  }
  return <LoginPage />;
}

