// The first screens' markup, rendered at build time from the interface's own
// components: the sign-in page and the dashboard's frame, each as a browser tab
// and as the desktop window shows it.
import { initialOf } from '../dashboard/userBadge';

export type DrawnScreen = 'sign-in' | 'dashboard';

export interface ScreenMarkup {
  browser: string;
  desktop: string;
}

export type FirstScreenMarkup = Record<DrawnScreen, ScreenMarkup>;

// Rendered in place of the signed-in user's name. Its first character is what
// the badge shows as the initial, so the two are told apart when filled in.
export const USER_NAME_MARK = '\uE000\uE001';
const MARKS = new RegExp(`${USER_NAME_MARK}|${USER_NAME_MARK[0]}`, 'g');

// Puts the user's name, and its initial, in the text that holds the marks.
export function fillUserName(text: string, name: string): string {
  return text.replace(MARKS, (mark) => (mark === USER_NAME_MARK ? name : initialOf(name)));
}
