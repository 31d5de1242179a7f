// A long log drawn a window at a time: every line stays reachable by scrolling,
// but only the lines in view (and a few around them) are in the page. Lines
// have one fixed height and do not wrap; a long one scrolls sideways. While the
// reader is at the end, new lines keep the end in view, at once (a smooth
// scroll per batch of lines would never settle during a fast run); once the
// reader scrolls up, the view stays where it is.
import { forwardRef, useCallback, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import './LogWindow.css';

export interface LogWindowHandle { toEnd: () => void }

const OVERSCAN_LINES = 20;
// jsdom and a box not laid out yet have no height: draw as if a page tall.
const UNMEASURED_HEIGHT_PX = 800;

export interface LogWindowProps<T> {
  lines: T[];
  renderLine: (line: T, index: number) => ReactNode;
  lineHeight?: number;
  className?: string;
  // Told when the reader reaches the end or leaves it.
  onFollowChange?: (following: boolean) => void;
}

function LogWindowInner<T>({ lines, renderLine, lineHeight = 20, className, onFollowChange }: LogWindowProps<T>,
  ref: React.ForwardedRef<LogWindowHandle>) {
  const scroller = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const [view, setView] = useState({ top: 0, height: 0 });

  const measure = useCallback(() => {
    const node = scroller.current;
    if (node) setView({ top: node.scrollTop, height: node.clientHeight });
  }, []);
  const toEnd = useCallback(() => {
    const node = scroller.current;
    if (node) node.scrollTop = node.scrollHeight;
    if (!following.current) { following.current = true; onFollowChange?.(true); }
    measure();
  }, [measure, onFollowChange]);
  useImperativeHandle(ref, () => ({ toEnd }), [toEnd]);

  useLayoutEffect(() => { if (following.current) toEnd(); }, [lines, toEnd]);

  const onScroll = () => {
    const node = scroller.current;
    if (!node) return;
    const atEnd = node.scrollHeight - node.scrollTop - node.clientHeight < lineHeight * 2;
    if (atEnd !== following.current) { following.current = atEnd; onFollowChange?.(atEnd); }
    measure();
  };

  const height = view.height || UNMEASURED_HEIGHT_PX;
  const top = following.current ? Math.max(0, lines.length * lineHeight - height) : view.top;
  const first = Math.max(0, Math.floor(top / lineHeight) - OVERSCAN_LINES);
  const last = Math.min(lines.length, Math.ceil((top + height) / lineHeight) + OVERSCAN_LINES);
  return (
    <div ref={scroller} className={className ? `log-window ${className}` : 'log-window'} onScroll={onScroll}>
      <div className="log-window-lines" style={{ paddingTop: first * lineHeight, paddingBottom: (lines.length - last) * lineHeight }}>
        {lines.slice(first, last).map((line, offset) => (
          <div key={first + offset} className="log-window-line" style={{ height: lineHeight, lineHeight: `${lineHeight}px` }}>
            {renderLine(line, first + offset)}
          </div>
        ))}
      </div>
    </div>
  );
}

export const LogWindow = forwardRef(LogWindowInner) as <T>(
  props: LogWindowProps<T> & { ref?: React.Ref<LogWindowHandle> }) => ReturnType<typeof LogWindowInner>;
