export interface AuthUser {
  user_id?: number;
  username?: string;
  email?: string;
}

export interface AuthSessionResult {
  user: AuthUser | null;
}

export interface AuthContextValue {
  isLoading: boolean;
  isLoggedIn: boolean;
  user: AuthUser | null;
  // The last refresh could not reach the service and the back end had no cached user.
  isServerDown?: boolean;
  login?: (username: string, password: string) => Promise<AuthSessionResult>;
  register?: (username: string, email: string, password: string, verificationCode: string) => Promise<void>;
  logout: () => Promise<void>;
  refreshSession?: () => Promise<void>;
}

export interface DisclaimerInfo {
  id: string | number;
  type: string;
  title: string;
  content: string;
  version: string | number;
}
