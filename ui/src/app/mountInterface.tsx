// The interface itself: React and the kit, loaded after the entry has begun the
// start's round trips.
import { StrictMode, startTransition } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './AppRoot';
import type { StartAnswers } from './beginAtStart';

// A transition, so the first render (mostly the kit deriving its theme) yields
// to the answers of the start's round trips; the page's loading screen stays
// in place until then.
export function mountInterface(container: HTMLElement, start: StartAnswers): void {
  const root = createRoot(container);
  startTransition(() =>
    root.render(
      <StrictMode>
        <AppRoot start={start} />
      </StrictMode>,
    ),
  );
}
