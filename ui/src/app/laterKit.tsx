// The kit, loaded after the first screen: the sign-in page takes keys before
// the kit's code is evaluated. It is asked for once a field has taken the
// user's first key (and that frame is drawn), by a toast that waits for it, or
// after a few quiet seconds: evaluating it holds the page up, so not while the
// user waits for the first screen (keys and clicks on the loading screen do
// not count), and early enough that the notice of a lost program is loaded
// while the program still serves the page. A session's screens draw the kit
// anyway: with a session it is asked for at once, and so it is when the link
// to the program falters.
import { Component, Suspense, useEffect, useState, type ReactNode } from 'react';
import { codeOnce } from '../common/codeOnce';
import { useAuth } from '../auth/AuthContext';
import { onBridgeState } from '../bridge/connection';
import { onToastWaiting } from './toasts';

const KIT_HOST = codeOnce(() => import('./KitHost').then((module) => module.KitHost));

// How long a page that nobody uses waits before it takes the kit all the same.
const QUIET_MS = 3000;
// A field took a key: the first screen is drawn and answering.
const FIRST_USE = ['input'] as const;

// `run` once the user has first used the page, its answer drawn, or after QUIET_MS.
function afterFirstUse(run: () => void): () => void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    stop();
    // After the frame that shows the key.
    requestAnimationFrame(() => setTimeout(run, 0));
  };
  const timer = setTimeout(once, QUIET_MS);
  FIRST_USE.forEach((name) => window.addEventListener(name, once, { capture: true, passive: true }));
  function stop() {
    clearTimeout(timer);
    FIRST_USE.forEach((name) => window.removeEventListener(name, once, { capture: true }));
  }
  return () => {
    done = true;
    stop();
  };
}

// Code that cannot be had (the program gone while it loaded) leaves the notices
// and toasts out, not the whole interface with them.
class WithoutKitOnFailure extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

export function KitLater() {
  const { isLoggedIn } = useAuth();
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    const ask = () => setAsked(true);
    const stopWaiting = onToastWaiting(ask);
    const stopUse = afterFirstUse(ask);
    const stopState = onBridgeState((state) => state !== 'ok' && ask());
    return () => {
      stopWaiting();
      stopUse();
      stopState();
    };
  }, []);
  // Kept once asked: the toast holder outlives a sign-out.
  useEffect(() => {
    if (isLoggedIn) setAsked(true);
  }, [isLoggedIn]);
  if (!asked && !isLoggedIn) return null;
  return (
    <WithoutKitOnFailure>
      <Suspense fallback={null}>
        <KIT_HOST.lazy />
      </Suspense>
    </WithoutKitOnFailure>
  );
}
