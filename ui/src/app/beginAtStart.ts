// What the first screen waits for is asked first. The entry imports this module
// before any other, so these round trips begin before the interface's code has
// loaded, and overlap it; the entry hands them to the interface when it mounts.
import { startEventStream } from '../bridge/events';
import { restoreSession } from '../auth/sessionAtStart';
import { answering } from '../common/answering';
import { getBaiduAccounts, getDatabase } from '../db/database';
import { loadActiveTerms } from './activeTerms';
import { SIGN_IN_DRAWN_MARK, signedOutStart, type StartAnswers } from './startAnswers';

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();

// The session's check, its renewal when one is held, and what a held session's first screen reads.
function restoringStart(): StartAnswers {
  let tellHeld: (held: boolean) => void = () => undefined;
  const held = new Promise<boolean>((resolve) => (tellHeld = resolve));
  const start: StartAnswers = {
    session: answering(
      restoreSession(() => {
        start.terms = answering(loadActiveTerms());
        start.accounts = answering(getBaiduAccounts());
        tellHeld(true);
      }),
    ),
    held,
    terms: null,
    accounts: null,
    signInDrawn: false,
  };
  // No session held: known once the restore has ended without one (a later true is ignored).
  void start.session.promise.finally(() => tellHeld(false));
  return start;
}

// The document's root element is parsed before any script of the page runs.
const sentSignedOut = () => globalThis.document?.documentElement.dataset.start === SIGN_IN_DRAWN_MARK;

export const startAnswers: StartAnswers = sentSignedOut() ? signedOutStart() : restoringStart();

// The database is on this machine and needs no session: opened beside the
// session's check, a held session's stored accounts are one round trip away
// once it is known, not three, each of which would wait for the page's thread
// while the interface's code runs.
void getDatabase().catch(() => undefined);
