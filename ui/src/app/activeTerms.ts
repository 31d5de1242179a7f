import { invoke } from '../bridge/invoke';
import type { DisclaimerInfo } from '../auth/types';

export const TERM_TYPES = ['disclaimer', 'terms', 'privacy'] as const;

type Invoke = typeof invoke;

// The active terms of the three kinds, in that order; a kind whose call fails has none.
export async function loadActiveTerms(call: Invoke = invoke): Promise<DisclaimerInfo[]> {
  const answers = await Promise.all(
    TERM_TYPES.map((dtype) => call<DisclaimerInfo | null>('get_active_disclaimer', { dtype }).catch(() => null)),
  );
  return answers.filter((d): d is DisclaimerInfo => d !== null && typeof d === 'object');
}

// Terms asked for at start beside the session's renewal (they need no session),
// so that a signed-in start waits for one round trip less; taken once.
let termsAtStart: Promise<DisclaimerInfo[]> | null = null;
let answerAtStart: DisclaimerInfo[] | null = null;

export function beginLoadingTerms(): void {
  if (termsAtStart) return;
  const loading = loadActiveTerms();
  termsAtStart = loading;
  void loading.then((list) => {
    if (termsAtStart === loading) answerAtStart = list;
  });
}

// The terms of the start, while they are not taken and have come.
export function termsAtStartAnswered(): DisclaimerInfo[] | null {
  return answerAtStart;
}

export function takeTermsOfStart(): Promise<DisclaimerInfo[]> | null {
  const terms = termsAtStart;
  termsAtStart = null;
  answerAtStart = null;
  return terms;
}
