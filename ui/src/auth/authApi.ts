// Thin wrappers of the maker-service account commands.
import { invoke } from '../bridge/invoke';
import type { AuthSessionResult } from './types';

export const authApi = {
  sendCode: (email: string, purpose: string) => invoke<null>('auth_send_code', { email, purpose }),
  register: (username: string, email: string, password: string, verificationCode: string) =>
    invoke<AuthSessionResult>('auth_register', { username, email, password, verificationCode }),
  login: (username: string, password: string) => invoke<AuthSessionResult>('auth_login', { username, password }),
  logout: () => invoke<null>('auth_logout'),
  refreshSession: () => invoke<AuthSessionResult>('auth_refresh_session'),
  checkAuth: () => invoke<boolean>('auth_check'),
};

// The text of a failure: an error's message, or the rejected value itself.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure ?? '');
}

const NETWORK_TEXTS = ['网络连接失败', '网络请求失败', '网络请求异常'];

// The service could not be reached (as opposed to refusing).
export function isNetworkFailure(failure: unknown): boolean {
  const text = failureText(failure);
  return text.startsWith('NETWORK:') || NETWORK_TEXTS.some((t) => text.includes(t));
}
