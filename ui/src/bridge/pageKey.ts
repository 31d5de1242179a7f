// The page key: with the session cookie, what opens the bridge to this page.
// The cookie alone is not enough, because the browser sends it to every port
// of 127.0.0.1, so any other local service the browser visits receives it.
// The key is handed over once, in the fragment of the address the start
// token leads to (a fragment is never sent to a server), kept in this
// origin's own storage (other ports cannot read it) and sent as a header on
// every call and on the event stream.

export const PAGE_KEY_HEADER = 'X-Vextral-Key';
const STORAGE_NAME = 'vextral:page-key';
const HANDOVER = /^#vextral-key=([0-9a-f]{16,128})$/;

let key: string | null = null;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null; // storage turned off: the key lives as long as this page
  }
}

// Takes a key handed over in the address, and takes it out of the address bar
// at once, so it is neither bookmarked nor shown.
function takeHandover(): string | null {
  // The first screens are rendered at build time with a window that has no address.
  if (typeof window === 'undefined' || !window.location) return null;
  const handed = HANDOVER.exec(window.location.hash)?.[1];
  if (!handed) return null;
  window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
  storage()?.setItem(STORAGE_NAME, handed);
  return handed;
}

export function pageKey(): string {
  key = takeHandover() ?? key ?? storage()?.getItem(STORAGE_NAME) ?? '';
  return key;
}

// The headers every request of the session carries.
export function sessionHeaders(headers: Record<string, string> = {}): Record<string, string> {
  return { ...headers, [PAGE_KEY_HEADER]: pageKey() };
}

// Taken as soon as the page's code runs: a navigation right after the load
// (before the first call) must not leave the key behind in the old address.
pageKey();
