// What fills the window for a session and its terms. The gate renders by this
// rule, and the start draws its first screen by it before the interface's code
// has loaded, so the two always agree.
export type Screen = 'loading' | 'sign-in' | 'terms' | 'dashboard';

export interface SessionShown {
  isLoading: boolean;
  isLoggedIn: boolean;
}

export interface TermsShown {
  checked: boolean;
  accepted: boolean;
}

export function screenOf(session: SessionShown, terms: TermsShown): Screen {
  if (session.isLoading) return 'loading';
  if (!session.isLoggedIn) return 'sign-in';
  if (!terms.checked) return 'loading';
  return terms.accepted ? 'dashboard' : 'terms';
}
