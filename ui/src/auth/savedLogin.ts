// "Remember me": the user name only (never a password), valid for 720 hours.
export const SAVED_LOGIN_KEY = 'vextral_saved_login';
export const SAVED_LOGIN_TTL_MS = 2_592_000_000;

export function readSavedLogin(now: number = Date.now()): string | null {
  const text = localStorage.getItem(SAVED_LOGIN_KEY);
  if (text === null) return null;
  let saved: { username?: unknown; saved_at?: unknown };
  try {
    saved = JSON.parse(text);
  } catch {
    return null; // not ours to judge: left in place
  }
  const savedAt = typeof saved?.saved_at === 'number' ? saved.saved_at : 0;
  if (savedAt && now - savedAt < SAVED_LOGIN_TTL_MS) return typeof saved.username === 'string' ? saved.username : '';
  localStorage.removeItem(SAVED_LOGIN_KEY);
  return null;
}

export function rememberLogin(username: string, now: number = Date.now()): void {
  localStorage.setItem(SAVED_LOGIN_KEY, JSON.stringify({ username, saved_at: now }));
}

export function forgetLogin(): void {
  localStorage.removeItem(SAVED_LOGIN_KEY);
}
