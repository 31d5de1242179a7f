// The kit, loaded after the first screen: the sign-in page takes keys before
// the kit's code is evaluated. It is asked for once the browser is idle after
// the first screen is drawn, or at once by a toast that waits for it; asking
// early keeps the notice of a lost program within what is loaded while the
// program still serves the page.
import { Component, Suspense, useEffect, useState, type ReactNode } from 'react';
import { codeOnce } from '../common/codeOnce';
import { onToastWaiting } from './toasts';

const KIT_HOST = codeOnce(() => import('./KitHost').then((module) => module.KitHost));

// Longest wait for an idle moment: a page that is never idle gets the kit all the same.
const IDLE_WAIT_MS = 2000;

function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: IDLE_WAIT_MS });
    return () => cancelIdleCallback(id);
  }
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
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
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    const ask = () => setAsked(true);
    const stopWaiting = onToastWaiting(ask);
    const stopIdle = whenIdle(ask);
    return () => {
      stopWaiting();
      stopIdle();
    };
  }, []);
  if (!asked) return null;
  return (
    <WithoutKitOnFailure>
      <Suspense fallback={null}>
        <KIT_HOST.lazy />
      </Suspense>
    </WithoutKitOnFailure>
  );
}
