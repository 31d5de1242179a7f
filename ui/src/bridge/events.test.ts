import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventChannel, type EventTransport } from './events';
import type { SseMessage } from './sse';

// A transport whose stream the test feeds and ends.
function scriptedTransport() {
  let push: ((m: SseMessage) => void) | null = null;
  let end: (() => void) | null = null;
  let opened = 0;
  const transport: EventTransport = (onMessage) =>
    new Promise<void>((resolve) => {
      opened++;
      push = onMessage;
      end = resolve;
    });
  return {
    transport,
    send: (event: string, payload: unknown) => push!({ event, data: JSON.stringify(payload) }),
    sendRaw: (event: string, data: string) => push!({ event, data }),
    drop: () => end!(),
    opened: () => opened,
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('EventChannel', () => {
  it('hands each event to the handlers of its name only', async () => {
    const stream = scriptedTransport();
    const channel = new EventChannel(stream.transport);
    const a = vi.fn();
    const b = vi.fn();
    await channel.listen('task-log-1', a);
    await channel.listen('task-log-2', b);
    stream.send('task-log-1', { n: 1 });
    stream.sendRaw('task-log-2', 'not json');
    expect(a).toHaveBeenCalledExactlyOnceWith({ event: 'task-log-1', payload: { n: 1 } });
    expect(b).toHaveBeenCalledExactlyOnceWith({ event: 'task-log-2', payload: 'not json' });
  });

  it('keeps events that nobody listens to yet and hands them to the first listener, in order, once', async () => {
    const stream = scriptedTransport();
    const channel = new EventChannel(stream.transport, { keptPerName: 2 });
    channel.start();
    stream.send('crash-detected', 'old');
    stream.send('crash-detected', 'report 1');
    stream.send('crash-detected', 'report 2');
    const first = vi.fn();
    await channel.listen('crash-detected', first);
    expect(first).not.toHaveBeenCalled(); // handed over after listen has answered
    vi.runAllTimers();
    expect(first.mock.calls.map((c) => c[0].payload)).toEqual(['report 1', 'report 2']);
    const second = vi.fn();
    await channel.listen('crash-detected', second);
    vi.runAllTimers();
    expect(second).not.toHaveBeenCalled();
  });

  it('hands live events over after the kept ones, never before', async () => {
    const stream = scriptedTransport();
    const channel = new EventChannel(stream.transport);
    channel.start();
    stream.send('task-log-7', 'line 1');
    const handler = vi.fn();
    await channel.listen('task-log-7', handler);
    stream.send('task-log-7', 'line 2');
    vi.runAllTimers();
    stream.send('task-log-7', 'line 3');
    expect(handler.mock.calls.map((c) => c[0].payload)).toEqual(['line 1', 'line 2', 'line 3']);
  });

  it('keeps the events for the next listener when the first one left before the hand-over', async () => {
    const stream = scriptedTransport();
    const channel = new EventChannel(stream.transport);
    channel.start();
    stream.send('crash-detected', 'report');
    const early = vi.fn();
    const unlisten = await channel.listen('crash-detected', early);
    unlisten();
    vi.runAllTimers();
    const late = vi.fn();
    await channel.listen('crash-detected', late);
    vi.runAllTimers();
    expect(early).not.toHaveBeenCalled();
    expect(late).toHaveBeenCalledExactlyOnceWith({ event: 'crash-detected', payload: 'report' });
  });

  it('stops delivering after unlisten, and a failing handler does not stop the others', async () => {
    const stream = scriptedTransport();
    const channel = new EventChannel(stream.transport);
    const failing = vi.fn(() => { throw new Error('page bug'); });
    const steady = vi.fn();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const unlistenFailing = await channel.listen('x', failing);
    await channel.listen('x', steady);
    stream.send('x', 1);
    unlistenFailing();
    stream.send('x', 2);
    expect(failing).toHaveBeenCalledTimes(1);
    expect(steady.mock.calls.map((c) => c[0].payload)).toEqual([1, 2]);
    error.mockRestore();
  });

  it('uses one stream for all listeners and opens it again when it drops', async () => {
    const stream = scriptedTransport();
    const sleeps: number[] = [];
    const channel = new EventChannel(stream.transport, {
      sleep: async (ms) => { sleeps.push(ms); },
    });
    await channel.listen('a', () => undefined);
    await channel.listen('b', () => undefined);
    expect(stream.opened()).toBe(1);
    stream.drop();
    await vi.waitFor(() => expect(stream.opened()).toBe(2));
    const handler = vi.fn();
    await channel.listen('a', handler);
    stream.send('a', 'after reconnect');
    expect(handler).toHaveBeenCalledOnce();
    channel.stop();
  });

  it('waits longer after each failed attempt, up to a limit', async () => {
    let attempts = 0;
    const sleeps: number[] = [];
    const channel = new EventChannel(
      async () => {
        attempts++;
        throw new Error('refused');
      },
      { firstRetryMs: 500, maxRetryMs: 4000, sleep: async (ms) => { sleeps.push(ms); if (attempts >= 6) channel.stop(); } },
    );
    channel.start();
    await vi.waitFor(() => expect(attempts).toBe(6));
    expect(sleeps).toEqual([1000, 2000, 4000, 4000, 4000, 4000]);
  });
});
