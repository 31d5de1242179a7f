// What the page knows of its link to the back end. A loopback address serves
// one run of the program: after a restart the page's session cookie is no
// longer accepted (401), and only the newly printed start address opens a
// working page. The state is fed by every command and by the event stream.

export type BridgeState = 'ok' | 'unreachable' | 'session-lost';

export const SESSION_LOST_TEXT = '与 Vextral 的连接已失效（Vextral 可能已重新启动），请打开终端中新打印的启动地址';

let state: BridgeState = 'ok';
const listeners = new Set<(state: BridgeState) => void>();

export function bridgeState(): BridgeState {
  return state;
}

// A lost session stays lost: no later answer gives this page its session back.
export function reportBridgeState(next: BridgeState): void {
  if (state === next || state === 'session-lost') return;
  state = next;
  listeners.forEach((listener) => listener(next));
}

export function onBridgeState(listener: (state: BridgeState) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// An answer of the bridge tells the state by its status alone.
export function reportAnswer(status: number): void {
  reportBridgeState(status === 401 ? 'session-lost' : 'ok');
}
