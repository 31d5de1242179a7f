// The height of a box that takes the space its layout leaves, for the lists
// that draw only the rows in view: they need their height as a number.
import { useLayoutEffect, useRef, useState } from 'react';

export function useBoxHeight<T extends HTMLElement>(fallback: number) {
  const box = useRef<T>(null);
  const [height, setHeight] = useState(fallback);
  useLayoutEffect(() => {
    const node = box.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const measure = () => { if (node.clientHeight > 0) setHeight(node.clientHeight); };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return { box, height };
}
