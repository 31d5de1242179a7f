// Calls one back-end command over the loopback bridge. A call resolves with the
// command's JSON result and rejects with its error text, always a string, so
// pages can put it straight into a message.

import { describeCommandError } from './commandError';
import { reportAnswer, reportBridgeState, SESSION_LOST_TEXT } from './connection';
import { sessionHeaders } from './pageKey';

export type CommandArgs = Record<string, unknown>;

// Command names are fixed identifiers ("get_db_path", "plugin:sql|select");
// anything else is escaped so it cannot change the route.
function commandPath(command: string): string {
  return '/ipc/' + command.replace(/[^A-Za-z0-9_:|.-]/g, (c) => encodeURIComponent(c));
}

function describeFailure(status: number, body: string): string {
  if (status === 401) return SESSION_LOST_TEXT;
  try {
    const parsed: unknown = JSON.parse(body);
    if (typeof parsed === 'string') return describeCommandError(parsed);
  } catch {
    // not JSON: the refusal came from the bridge itself, not from a command
  }
  const text = body.trim();
  return text ? `HTTP ${status}: ${text}` : `HTTP ${status}`;
}

export async function invoke<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  let response: Response;
  try {
    // Known headers are not awaited: the call goes out in the turn that made it.
    const ready = sessionHeaders({ 'Content-Type': 'application/json' });
    response = await fetch(commandPath(command), {
      method: 'POST',
      headers: ready instanceof Promise ? await ready : ready,
      credentials: 'same-origin',
      body: JSON.stringify(args),
    });
  } catch (error) {
    reportBridgeState('unreachable');
    throw `无法连接后端: ${error instanceof Error ? error.message : String(error)}`;
  }
  reportAnswer(response.status);
  const body = await response.text();
  if (!response.ok) throw describeFailure(response.status, body);
  if (body === '') return null as T;
  try {
    return JSON.parse(body) as T;
  } catch {
    throw `后端返回了无效的 JSON (${command})`;
  }
}
