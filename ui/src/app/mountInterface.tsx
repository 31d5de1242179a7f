// The interface itself: React and the first screen, loaded after the entry has
// begun the start's round trips; the kit comes after it (laterKit.tsx). Its
// styles come with it, not with the page document: there they would hold back
// the loading screen's first paint.
import '../styles/global.css';
import { startTransition } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { interfaceOf } from './AppRoot';
import type { StartAnswers } from './startAnswers';
import { loadFirstPage } from '../dashboard/pages';
import { SIGNED_IN } from './signedInCode';

export function mountInterface(container: HTMLElement, start: StartAnswers): void {
  // A held session opens on the dashboard: its code and its first page's are
  // asked for now, to come while the interface draws its first frames, not after.
  void start.held.then((held) => {
    if (!held) return;
    SIGNED_IN.load().catch(() => undefined);  // the gate asks again when it draws the dashboard
    void loadFirstPage();
  });
  if (start.signInDrawn) {
    // The sign-in page in the page is this tree's first render, drawn at build
    // time: taken over as it stands, with what was typed into it.
    hydrateRoot(container, interfaceOf(start));
    return;
  }
  const root = createRoot(container);
  // A transition, so the first render yields to the answers of the start's
  // round trips; the page's loading screen stays in place until then.
  startTransition(() => root.render(interfaceOf(start)));
}
