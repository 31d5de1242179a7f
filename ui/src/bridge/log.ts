// Lines for the program's log files, written by the back end.
import { invoke } from './invoke';

export const LogLevel = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;
export type LogLevelName = keyof typeof LogLevel;

export function log(level: LogLevelName, message: string): Promise<void> {
  return invoke<null>('plugin:log|log', { level: LogLevel[level], message }).then(() => undefined);
}
