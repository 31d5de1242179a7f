// What the sidebar's user badge shows of the signed-in user: its name, and the
// name's first letter in place of an avatar.
import type { AuthUser } from '../auth/types';

export const badgeName = (user: AuthUser | null | undefined): string => user?.username || '用户';

export const initialOf = (name: string): string => Array.from(name)[0]?.toUpperCase() ?? '';
