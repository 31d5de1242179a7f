// Back-end events reach the page over one stream, GET /events, shared by every
// listener and filtered here by event name.
//
// The stream is read with fetch rather than EventSource: EventSource hands out
// named events only to listeners registered for that exact name, so an event
// sent before anyone listens for its name (a crash report at start, the first
// lines of a task whose id the page learns a moment later) would be lost.
// Reading the raw stream sees every name, and events that arrive while no
// handler exists for their name are kept (a few per name) and handed to the
// first handler that registers.

import { reportAnswer, reportBridgeState } from './connection';
import { sessionHeaders } from './pageKey';
import { SseParser, type SseMessage } from './sse';

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}
export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

// Opens the stream once and feeds its messages to `onMessage`; settles when the stream ends.
export type EventTransport = (onMessage: (message: SseMessage) => void, signal: AbortSignal) => Promise<void>;

export const fetchTransport: EventTransport = async (onMessage, signal) => {
  let response: Response;
  try {
    response = await fetch('/events', {
      headers: await sessionHeaders({ Accept: 'text/event-stream' }),
      credentials: 'same-origin',
      cache: 'no-store',
      signal,
    });
  } catch (error) {
    if (!signal.aborted) reportBridgeState('unreachable');
    throw error;
  }
  reportAnswer(response.status);
  if (!response.ok || !response.body) throw new Error(`event stream refused: HTTP ${response.status}`);
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  const parser = new SseParser();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    parser.push(value, onMessage);
  }
};

export interface EventChannelOptions {
  keptPerName?: number;
  keptNames?: number;
  firstRetryMs?: number;
  maxRetryMs?: number;
  sleep?: (ms: number, signal: AbortSignal) => Promise<void>;
}

const abortableSleep = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => { clearTimeout(timer); resolve(); }, { once: true });
  });

function parsePayload(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}

export class EventChannel {
  private readonly handlers = new Map<string, Set<EventHandler>>();
  private readonly unclaimed = new Map<string, unknown[]>();
  // Kept events on their way to a new listener; live ones of that name queue behind them.
  private readonly handingOver = new Map<string, unknown[]>();
  private readonly options: Required<EventChannelOptions>;
  private abort: AbortController | null = null;

  constructor(private readonly transport: EventTransport, options: EventChannelOptions = {}) {
    this.options = {
      keptPerName: 32,
      keptNames: 128,
      firstRetryMs: 500,
      maxRetryMs: 10_000,
      sleep: abortableSleep,
      ...options,
    };
  }

  // Starts reading the stream (once); reconnects with a growing pause when it drops.
  start(): void {
    if (this.abort) return;
    const abort = new AbortController();
    this.abort = abort;
    void this.run(abort.signal);
  }

  stop(): void {
    this.abort?.abort();
    this.abort = null;
  }

  listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
    this.start();
    let set = this.handlers.get(name);
    if (!set) {
      set = new Set();
      this.handlers.set(name, set);
    }
    const entry = handler as EventHandler;
    set.add(entry);
    const kept = this.unclaimed.get(name);
    if (kept && !this.handingOver.has(name)) {
      this.unclaimed.delete(name);
      this.handingOver.set(name, kept);
      // Handed over after the caller has its unlisten function, in arrival order.
      setTimeout(() => {
        const queue = this.handingOver.get(name) ?? [];
        this.handingOver.delete(name);
        queue.forEach((payload) => this.dispatch(name, payload, true));
      }, 0);
    }
    return Promise.resolve(() => {
      const current = this.handlers.get(name);
      current?.delete(entry);
      if (current && current.size === 0) this.handlers.delete(name);
    });
  }

  // One message of the stream; public for tests and for transports.
  receive(message: SseMessage): void {
    const payload = parsePayload(message.data);
    const queue = this.handingOver.get(message.event);
    if (queue) {
      queue.push(payload);
    } else if (this.handlers.get(message.event)?.size) {
      this.dispatch(message.event, payload);
    } else {
      this.keep(message.event, payload);
    }
  }

  private dispatch(name: string, payload: unknown, replayed = false): void {
    const set = this.handlers.get(name);
    if (!set || set.size === 0) {
      // Everyone left before the replay ran: keep the events for the next listener.
      if (replayed) this.keep(name, payload);
      return;
    }
    for (const handler of [...set]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error(`[bridge] handler of "${name}" failed:`, error);
      }
    }
  }

  private keep(name: string, payload: unknown): void {
    let list = this.unclaimed.get(name);
    if (!list) {
      if (this.unclaimed.size >= this.options.keptNames) {
        const oldest = this.unclaimed.keys().next().value as string;
        this.unclaimed.delete(oldest);
      }
      list = [];
      this.unclaimed.set(name, list);
    }
    list.push(payload);
    if (list.length > this.options.keptPerName) list.shift();
  }

  private async run(signal: AbortSignal): Promise<void> {
    let pause = this.options.firstRetryMs;
    while (!signal.aborted) {
      let heard = false;
      try {
        await this.transport((message) => {
          heard = true;
          this.receive(message);
        }, signal);
      } catch {
        // dropped or refused; try again below
      }
      if (signal.aborted) return;
      pause = heard ? this.options.firstRetryMs : Math.min(pause * 2, this.options.maxRetryMs);
      await this.options.sleep(pause, signal);
    }
  }
}

const pageChannel = new EventChannel(fetchTransport);

export function startEventStream(): void {
  pageChannel.start();
}

export function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  return pageChannel.listen(name, handler);
}
