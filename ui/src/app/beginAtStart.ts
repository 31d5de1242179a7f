// What the first screen waits for is asked first. The entry imports this module
// before any other, so these round trips begin before the interface's code has
// loaded, and overlap it; the entry hands them to the interface when it mounts.
import { startEventStream } from '../bridge/events';
import { restoreSession, type RestoredSession } from '../auth/sessionAtStart';
import type { DisclaimerInfo } from '../auth/types';
import { answering, type Answering } from '../common/answering';
import { getBaiduAccounts, getDatabase } from '../db/database';
import type { BaiduAccount } from '../types/drive';
import { loadActiveTerms } from './activeTerms';

export interface StartAnswers {
  session: Answering<RestoredSession>;
  // Whether a session is held, known one round trip before the session's
  // renewal answers: what a held session opens on is fetched from then.
  held: Promise<boolean>;
  // Asked beside the session's renewal once a session is held (they need no
  // session), so that a signed-in start waits for one round trip less.
  terms: Answering<DisclaimerInfo[]> | null;
  // Likewise the stored accounts, which the dashboard's first page shows.
  accounts: Answering<BaiduAccount[]> | null;
}

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();

let tellHeld: (held: boolean) => void = () => undefined;
const held = new Promise<boolean>((resolve) => (tellHeld = resolve));

export const startAnswers: StartAnswers = {
  session: answering(
    restoreSession(() => {
      startAnswers.terms = answering(loadActiveTerms());
      startAnswers.accounts = answering(getBaiduAccounts());
      tellHeld(true);
    }),
  ),
  held,
  terms: null,
  accounts: null,
};

// The database is on this machine and needs no session: opened beside the
// session's check, a held session's stored accounts are one round trip away
// once it is known, not three, each of which would wait for the page's thread
// while the interface's code runs.
void getDatabase().catch(() => undefined);

// No session held: known once the restore has ended without one (a later true is ignored).
void startAnswers.session.promise.finally(() => tellHeld(false));
