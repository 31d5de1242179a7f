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
