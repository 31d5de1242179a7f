// What the round trips begun at start answer the interface (app/beginAtStart.ts
// begins them), and the start of a page the program sent with the sign-in
// page already drawn. No side effects: the build renders the sign-in page with it.
import type { RestoredSession } from '../auth/sessionAtStart';
import type { DisclaimerInfo } from '../auth/types';
import type { Answering } from '../common/answering';
import type { BaiduAccount } from '../types/drive';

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
  // The program held no session and sent the page with the sign-in page drawn
  // in it (signin.html): the interface takes that page over instead of drawing
  // its own, and keeps what the user typed into it meanwhile.
  signInDrawn: boolean;
}

// The mark the sign-in page's document carries on its root element.
export const SIGN_IN_DRAWN_MARK = 'signed-out';

// The start of a page the program sent signed out: known, with no round trip.
export function signedOutStart(): StartAnswers {
  const session = { isLoggedIn: false, user: null, isServerDown: false };
  return { session: { promise: Promise.resolve(session), answer: () => session }, held: Promise.resolve(false),
    terms: null, accounts: null, signInDrawn: true };
}
