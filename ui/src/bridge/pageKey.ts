// The page key: with the session cookie, what opens the bridge to this page.
// The cookie alone is not enough, because the browser sends it to every port
// of 127.0.0.1, so any other local service the browser visits receives it.
// The start address leads to "/#handover=<code>": the page takes the code out
// of its address at once and fetches the key with it, once. No address the
// browser keeps in its history holds the key, only a code already spent. The
// key is kept in this origin's own storage (other ports cannot read it) and
// sent as a header on every call and on the event stream.

export const PAGE_KEY_HEADER = 'X-Vextral-Key';
const STORAGE_NAME = 'vextral:page-key';
const HANDOVER = /^#handover=([0-9a-f]{16,128})$/;

let key: Promise<string> | null = null;
let known: string | null = null; // once looked up

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null; // storage turned off: the key lives as long as this page
  }
}

async function fetchKey(code: string): Promise<string | null> {
  try {
    const response = await fetch(`/page-key?code=${code}`, { credentials: 'same-origin', cache: 'no-store' });
    if (!response.ok) return null;
    const handed: unknown = await response.json();
    return typeof handed === 'string' && handed !== '' ? handed : null;
  } catch {
    return null; // the calls that follow say the session is lost
  }
}

// Fetches the key a handover code in the address stands for, after taking the
// code out of the address bar, so it is neither bookmarked nor shown.
async function takeHandover(): Promise<string | null> {
  const code = HANDOVER.exec(window.location.hash)?.[1];
  if (!code) return null;
  window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
  const handed = await fetchKey(code);
  if (handed) storage()?.setItem(STORAGE_NAME, handed);
  return handed;
}

async function findKey(): Promise<string> {
  // The first screens are rendered at build time with a window that has no address.
  if (typeof window === 'undefined' || !window.location) return '';
  return (await takeHandover()) ?? storage()?.getItem(STORAGE_NAME) ?? '';
}

// Looked up once per page: a page opened before a restart keeps the key of
// its own run, and says it is disconnected once that run has ended.
export function pageKey(): Promise<string> {
  key ??= findKey().then((found) => (known = found));
  return key;
}

// The headers every request of the session carries: at once when the key is
// known (every call but those the page makes while it is fetched), so a call
// goes out in the same turn that made it.
export function sessionHeaders(headers: Record<string, string> = {}): Record<string, string> | Promise<Record<string, string>> {
  if (known !== null) return { ...headers, [PAGE_KEY_HEADER]: known };
  return pageKey().then((found) => ({ ...headers, [PAGE_KEY_HEADER]: found }));
}

// Taken as soon as the page's code runs: a navigation right after the load
// (before the first call) must not leave the code behind in the old address.
void pageKey();
