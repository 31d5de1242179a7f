// The maker-service session as the interface sees it. At start it asks the
// back end whether a session is held and renews it; a service that cannot be
// reached leaves the user signed in, offline.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { authApi, isNetworkFailure } from './authApi';
import type { AuthContextValue, AuthUser } from './types';

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within an AuthProvider');
  return value;
}

interface SessionState {
  isLoading: boolean;
  isLoggedIn: boolean;
  user: AuthUser | null;
  isServerDown: boolean;
}

type RestoredSession = Omit<SessionState, 'isLoading'>;

// `onHeld` runs as soon as a held session is known, before its renewal answers.
async function restoreSession(onHeld?: () => void): Promise<RestoredSession> {
  const signedOut = { isLoggedIn: false, user: null, isServerDown: false };
  let held = false;
  try {
    held = (await authApi.checkAuth()) === true;
  } catch {
    return signedOut;
  }
  if (!held) return signedOut;
  onHeld?.();
  try {
    const result = await authApi.refreshSession();
    return { isLoggedIn: true, user: result?.user ?? null, isServerDown: false };
  } catch (failure) {
    if (isNetworkFailure(failure)) return { isLoggedIn: true, user: null, isServerDown: true };
    return signedOut;
  }
}

// The restore of the start, begun by main.tsx before the first render so that
// its round trips overlap the interface's own start; the first provider takes it.
let restoreAtStart: Promise<RestoredSession> | null = null;

export function beginRestoringSession(onHeld?: () => void): void {
  restoreAtStart ??= restoreSession(onHeld);
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<SessionState>({ isLoading: true, isLoggedIn: false, user: null, isServerDown: false });
  const started = useRef(false);

  useEffect(() => {
    // Once per provider, also under strict mode's double effects.
    if (started.current) return;
    started.current = true;
    const restoring = restoreAtStart ?? restoreSession();
    restoreAtStart = null;
    restoring.then((restored) => setState({ ...restored, isLoading: false }));
  }, []);

  const login = useCallback(async (username: string, password: string) => {
    const result = await authApi.login(username, password);
    setState((s) => ({ ...s, user: result?.user ?? null, isLoggedIn: true }));
    return result;
  }, []);

  const register = useCallback(async (username: string, email: string, password: string, code: string) => {
    const result = await authApi.register(username, email, password, code);
    setState((s) => ({ ...s, user: result?.user ?? null, isLoggedIn: true }));
  }, []);

  const logout = useCallback(async () => {
    await authApi.logout().catch(() => null);
    setState((s) => ({ ...s, user: null, isLoggedIn: false }));
  }, []);

  const refreshSession = useCallback(async () => {
    try {
      const result = await authApi.refreshSession();
      setState((s) => ({ ...s, user: result?.user ?? s.user, isServerDown: false }));
    } catch (failure) {
      if (!isNetworkFailure(failure)) throw failure;
      setState((s) => ({ ...s, isServerDown: true }));
    }
  }, []);

  const value = useMemo<AuthContextValue>(
    () => ({ ...state, login, register, logout, refreshSession }),
    [state, login, register, logout, refreshSession],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

// Lets tests and other providers supply a session of their own.
export const AuthContextProvider = AuthContext.Provider;
