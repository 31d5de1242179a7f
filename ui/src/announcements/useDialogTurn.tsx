// A dialog asks for its turn while it has something to show; outside a
// DialogTurnsProvider every dialog has its turn at once.
import { createContext, useCallback, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { DialogTurns, STARTUP_DIALOG_RANKS } from './dialogTurns';

const DialogTurnsContext = createContext<DialogTurns | null>(null);

export function DialogTurnsProvider({ children }: { children: ReactNode }) {
  const [turns] = useState(() => new DialogTurns(STARTUP_DIALOG_RANKS));
  return <DialogTurnsContext.Provider value={turns}>{children}</DialogTurnsContext.Provider>;
}

// True when the dialog of `kind` may be open now.
export function useDialogTurn(kind: string, wanted: boolean): boolean {
  const turns = useContext(DialogTurnsContext);
  useEffect(() => turns?.want(kind, wanted), [turns, kind, wanted]);
  useEffect(() => () => turns?.want(kind, false), [turns, kind]);
  const current = useSyncExternalStore(
    useCallback((listener) => turns?.subscribe(listener) ?? (() => undefined), [turns]),
    () => turns?.current() ?? null,
  );
  return turns ? current === kind : wanted;
}
