// The entry, small so that it runs at once: it begins the round trips the first
// screen waits for, then loads the interface, which takes the page over from
// the loading screen of index.html.
import { startAnswers } from './app/beginAtStart';

const LOAD_FAILED_TEXT = '界面加载失败，请刷新页面重试';

// This script runs as soon as it has loaded, maybe before the page below it is parsed.
function pageRoot(): Promise<HTMLElement> {
  const root = () => document.getElementById('root')!;
  if (document.readyState !== 'loading') return Promise.resolve(root());
  return new Promise((resolve) => document.addEventListener('DOMContentLoaded', () => resolve(root()), { once: true }));
}

// A held session opens on the dashboard: its code and its first page's (that
// of DEFAULT_PAGE) are fetched from the moment it is known to be held, while
// it is renewed, instead of once the interface has loaded and run. (The
// interface asks for them too, to draw them; by then they are here.)
function fetchDashboardAhead() {
  void startAnswers.held.then((held) => {
    if (!held) return;
    import('./app/SignedIn').catch(() => undefined);
    import('./pages/accounts/AccountManagement').catch(() => undefined);
  });
}

async function start() {
  fetchDashboardAhead();
  const loading = import('./app/mountInterface');
  loading.catch(() => undefined);
  const root = await pageRoot();
  const { mountInterface } = await loading.catch((failure) => {
    // The loading screen would otherwise turn for ever.
    root.textContent = LOAD_FAILED_TEXT;
    throw failure;
  });
  mountInterface(root, startAnswers);
}

void start();
