// What the first screen waits for is asked first. The entry imports this module
// before any other, so these round trips begin before the interface's code has
// loaded, and overlap it.
import { startEventStream } from '../bridge/events';
import { beginRestoringSession } from '../auth/sessionAtStart';
import type { AuthUser, DisclaimerInfo } from '../auth/types';
import { beginLoadingTerms } from './activeTerms';
import { screenOf, type Screen } from './screenOf';

export interface StartAnswer {
  screen: Screen;
  user: AuthUser | null;
}

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();

let termsOfStart: Promise<DisclaimerInfo[]> | null = null;

// The screen the start's answers lead to, by the gate's own rule; the gate
// takes the same answers when it renders.
export const answerOfStart: Promise<StartAnswer> = beginRestoringSession(() => {
  termsOfStart = beginLoadingTerms();
}).then(async (session) => {
  const terms = session.isLoggedIn && termsOfStart ? await termsOfStart : null;
  const shown = { checked: terms !== null, accepted: terms?.length === 0 };
  return { screen: screenOf({ isLoading: false, isLoggedIn: session.isLoggedIn }, shown), user: session.user };
});
