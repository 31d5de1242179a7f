// The maker-service session as the shell sees it. Until the service's sign-in
// exists, this provider treats the local user as signed in, so the gate goes
// straight on to the terms check and the dashboard.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import type { AuthContextValue } from './types';

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within an AuthProvider');
  return value;
}

export interface LocalSession {
  signIn: () => void;
}

const LocalSessionContext = createContext<LocalSession | null>(null);
export const useLocalSession = () => useContext(LocalSessionContext);

export function AuthProvider({ children }: { children: ReactNode }) {
  const [isLoggedIn, setLoggedIn] = useState(true);
  const logout = useCallback(async () => setLoggedIn(false), []);
  const value = useMemo<AuthContextValue>(
    () => ({ isLoading: false, isLoggedIn, user: null, logout }),
    [isLoggedIn, logout],
  );
  const session = useMemo<LocalSession>(() => ({ signIn: () => setLoggedIn(true) }), []);
  return (
    <AuthContext.Provider value={value}>
      <LocalSessionContext.Provider value={session}>{children}</LocalSessionContext.Provider>
    </AuthContext.Provider>
  );
}

// Lets tests and other providers supply a session of their own.
export const AuthContextProvider = AuthContext.Provider;
