import { AuthProvider } from '../auth/AuthContext';
import { AuthGate } from './AuthGate';
import { KitLater } from './laterKit';
import type { StartAnswers } from './beginAtStart';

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
