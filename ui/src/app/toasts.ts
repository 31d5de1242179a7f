// Toasts of the screens drawn before the kit has loaded (the sign-in page):
// they take keys before the kit's code is evaluated, so a toast asked for
// early waits for the kit's holder and is shown once it is there.
export type ToastKind = 'success' | 'warning' | 'error';

// What the kit's message service offers that these screens use.
export type ToastService = Record<ToastKind, (text: string) => unknown>;

let service: ToastService | null = null;
const waiting: [ToastKind, string][] = [];
const askers = new Set<() => void>();

function show(kind: ToastKind, text: string) {
  if (service) {
    service[kind](text);
    return;
  }
  waiting.push([kind, text]);
  askers.forEach((ask) => ask());
}

export const toast: ToastService = {
  success: (text) => show('success', text),
  warning: (text) => show('warning', text),
  error: (text) => show('error', text),
};

// The kit's holder, while it is mounted; the toasts asked for meanwhile are shown at once.
export function attachToasts(attached: ToastService): () => void {
  service = attached;
  for (const [kind, text] of waiting.splice(0)) attached[kind](text);
  return () => {
    if (service === attached) service = null;
  };
}

// `ask` runs whenever a toast waits for a holder: whoever mounts one loads the kit then.
export function onToastWaiting(ask: () => void): () => void {
  askers.add(ask);
  if (waiting.length > 0) ask();
  return () => askers.delete(ask);
}
