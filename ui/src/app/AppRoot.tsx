import { StrictMode } from 'react';
import { AuthProvider } from '../auth/AuthContext';
import { AuthGate } from './AuthGate';
import { KitLater } from './laterKit';
import type { StartAnswers } from './startAnswers';

// `start`: the round trips the entry began, shown by the first screen.
// The kit is no part of the first screen: it comes later (KitLater), and the
// signed-in screens bring it with their code.
export function AppRoot({ start }: { start?: StartAnswers }) {
  return (
    <AuthProvider restoring={start?.session}>
      <div className="interface-root">
        {/* The kit's notices, in a row of their own above the window's content. */}
        <KitLater />
        <div style={{ flex: 1, minHeight: 0 }}>
          <AuthGate start={start} />
        </div>
      </div>
    </AuthProvider>
  );
}

// The interface as the page draws it; the build draws the sign-in page of a
// signed-out start with the same tree, which the page then takes over.
export const interfaceOf = (start: StartAnswers) => (
  <StrictMode>
    <AppRoot start={start} />
  </StrictMode>
);
