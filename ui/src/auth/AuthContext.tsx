// The maker-service session as the interface sees it. At start it asks the
// back end whether a session is held and renews it; a service that cannot be
// reached leaves the user signed in, offline.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { authApi, isNetworkFailure } from './authApi';
import type { Answering } from '../common/answering';
import { restoreSession, type RestoredSession } from './sessionAtStart';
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

// `restoring`: the restore begun at start, which the provider shows instead of restoring anew.
export function AuthProvider({ restoring, children }: { restoring?: Answering<RestoredSession>; children: ReactNode }) {
  // A restore of the start that answered before the first render is shown at once.
  const [state, setState] = useState<SessionState>(() => {
    const restored = restoring?.answer();
    return restored ? { ...restored, isLoading: false } : { isLoading: true, isLoggedIn: false, user: null, isServerDown: false };
  });
  const started = useRef(false);

  useEffect(() => {
    // Once per provider, also under strict mode's double effects.
    if (started.current) return;
    started.current = true;
    (restoring?.promise ?? restoreSession()).then((restored) => setState((s) => (s.isLoading ? { ...restored, isLoading: false } : s)));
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
