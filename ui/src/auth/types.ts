export interface AuthUser {
  username?: string;
  email?: string;
}

export interface AuthContextValue {
  isLoading: boolean;
  isLoggedIn: boolean;
  user: AuthUser | null;
  logout: () => Promise<void>;
}

export interface DisclaimerInfo {
  id: string | number;
  type: string;
  title: string;
  content: string;
  version: string;
}
