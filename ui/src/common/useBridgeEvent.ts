// Subscribes to a back-end event while mounted; a removal that overtakes the
// pending subscription still undoes it.
import { useEffect, useRef } from 'react';
import { listen } from '../bridge';

export function useBridgeEvent<T>(name: string | null, handler: (payload: T) => void) {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;
  useEffect(() => {
    if (!name) return;
    let removed = false;
    let stop: (() => void) | null = null;
    void listen<T>(name, ({ payload }) => handlerRef.current(payload)).then((unlisten) => {
      if (removed) unlisten();
      else stop = unlisten;
    });
    return () => {
      removed = true;
      stop?.();
    };
  }, [name]);
}
