// The start of a page whose round trips answer as given, for rendering the first
// screens outside a page: the build renders them so, and the tests compare that
// rendering with the interface's own first render.
import { beginLoadingTerms, takeTermsOfStart } from '../app/activeTerms';
import { beginRestoringSession, takeRestoreOfStart } from '../auth/sessionAtStart';
import type { DisclaimerInfo } from '../auth/types';
import { USER_NAME_MARK, type DrawnScreen } from './markup';

export type BridgeAnswers = Record<string, unknown>;

// What the start is answered for each drawn screen; the user's name is the mark the page fills in.
export const START_ANSWERS: Record<DrawnScreen, BridgeAnswers> = {
  'sign-in': { auth_check: false },
  dashboard: {
    auth_check: true,
    auth_refresh_session: { user: { username: USER_NAME_MARK } },
    get_active_disclaimer: null,
  },
};

export const commandOf = (url: unknown) => decodeURIComponent(String(url).replace(/^\/ipc\//, ''));

// The bridge as `fetch` meets it: each command answers as given, any other fails.
export function answering(answers: BridgeAnswers): typeof fetch {
  return async (url) => {
    const command = commandOf(url);
    if (!(command in answers)) throw new Error(`no answer for ${command}`);
    return new Response(JSON.stringify(answers[command]), { status: 200 });
  };
}

// Runs the start's restore and terms anew, through `fetch`, until both have answered.
export async function answerTheStart(): Promise<void> {
  takeRestoreOfStart();
  takeTermsOfStart();
  let terms: Promise<DisclaimerInfo[]> | null = null;
  await beginRestoringSession(() => {
    terms = beginLoadingTerms();
  });
  if (terms) await terms;
}
