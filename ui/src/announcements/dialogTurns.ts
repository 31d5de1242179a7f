// The dialogs that open by themselves after sign-in take turns: only the
// waiting one of the highest rank is open, and when it closes the next opens.
// One of higher rank that arrives late (the crash report comes over the event
// stream, the pop-ups after a check of the service) takes the turn, and the
// dialog it replaced waits, unanswered, to open again after it.
export class DialogTurns {
  private readonly waiting = new Set<string>();
  private holder: string | null = null;
  private readonly listeners = new Set<() => void>();

  // `ranks`: the kinds of dialog, the one to open first first.
  constructor(private readonly ranks: readonly string[]) {}

  want(kind: string, wanted: boolean) {
    if (wanted === this.waiting.has(kind)) return;
    if (wanted) this.waiting.add(kind);
    else this.waiting.delete(kind);
    this.holder = this.ranks.find((rank) => this.waiting.has(rank)) ?? null;
    this.listeners.forEach((listener) => listener());
  }

  // The kind whose dialog may be open now, or null.
  current(): string | null {
    return this.holder;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

// The crash report first, then the announcement pop-ups (which open one after
// another on their own).
export const STARTUP_DIALOG_RANKS = ['crash', 'announcements'] as const;
