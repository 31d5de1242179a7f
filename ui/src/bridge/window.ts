// The main window's own controls. In the desktop shell the page runs inside the
// program's frameless window, whose web view registers the script message
// handler "vextralWindow"; in a browser (headless mode) there is no window to control.

import { invoke } from './invoke';

interface WebKitHost {
  webkit?: { messageHandlers?: Record<string, unknown> };
}

export function isDesktopShell(): boolean {
  const host = window as unknown as WebKitHost;
  return Boolean(host.webkit?.messageHandlers?.vextralWindow);
}

// Title-bar buttons do not wait for an answer, and a failure changes nothing on the page.
function fireAndForget(command: string): void {
  invoke(command).catch(() => undefined);
}

export const minimizeWindow = () => fireAndForget('window_minimize');
export const toggleMaximizeWindow = () => fireAndForget('window_toggle_maximize');
export const closeWindow = () => fireAndForget('window_close');
