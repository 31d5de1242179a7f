// The interface itself: React and the kit, loaded after the entry has begun the
// start's round trips and drawn the first screen.
import { StrictMode, startTransition } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './AppRoot';

// A transition, so the first render (mostly the kit deriving its theme) yields
// to the page's other work; the screen drawn until then stays in place.
export function mountInterface(container: HTMLElement): void {
  const root = createRoot(container);
  startTransition(() =>
    root.render(
      <StrictMode>
        <AppRoot />
      </StrictMode>,
    ),
  );
}
