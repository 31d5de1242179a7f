// The session's restore: at start, begun before the interface's code is
// evaluated (app/beginAtStart.ts), so that its round trips overlap the
// interface's own start.
import { authApi, isNetworkFailure } from './authApi';
import type { AuthUser } from './types';

export interface RestoredSession {
  isLoggedIn: boolean;
  user: AuthUser | null;
  isServerDown: boolean;
}

// `onHeld` runs as soon as a held session is known, before its renewal answers.
export async function restoreSession(onHeld?: () => void): Promise<RestoredSession> {
  const signedOut = { isLoggedIn: false, user: null, isServerDown: false };
  let held = false;
  try {
    held = (await authApi.checkAuth()) === true;
  } catch {
    return signedOut;
  }
  if (!held) return signedOut;
  // The renewal, the longest of the start's calls, is asked first.
  const renewing = authApi.refreshSession();
  onHeld?.();
  try {
    const result = await renewing;
    return { isLoggedIn: true, user: result?.user ?? null, isServerDown: false };
  } catch (failure) {
    if (isNetworkFailure(failure)) return { isLoggedIn: true, user: null, isServerDown: true };
    return signedOut;
  }
}
