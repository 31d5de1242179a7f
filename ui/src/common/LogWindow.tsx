// A long log drawn a window at a time: every line stays reachable by scrolling,
// but only the lines in view (and a few around them) are in the page. Lines
// have one fixed height and do not wrap: a long one is cut with "…" at the
// box's edge, and shown whole, wrapped, while the pointer rests on it. While
// the reader is at the end, new lines keep the end in view, at once (a smooth
// scroll per batch of lines would never settle during a fast run); once the
// reader scrolls up, the view stays where it is.
import { forwardRef, useCallback, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Tooltip } from 'antd';
import './LogWindow.css';

export interface LogWindowHandle { toEnd: () => void }

const OVERSCAN_LINES = 20;
// jsdom and a box not laid out yet have no height: draw as if a page tall.
const UNMEASURED_HEIGHT_PX = 800;

// The whole line informs only: the pointer goes through it to the lines beneath.
const WHOLE_LINE_STYLES = {
  root: { pointerEvents: 'none' as const, maxWidth: 'min(720px, 90vw)' },
  body: { whiteSpace: 'pre-wrap' as const, wordBreak: 'break-all' as const, fontFamily: 'ui-monospace, monospace', fontSize: 12 },
};

// A drawn line whose text runs past the box, by its index; null for one that fits.
function cutLine(target: EventTarget): { index: number; text: string } | null {
  const line = (target as HTMLElement).closest?.<HTMLElement>('.log-window-line');
  const content = line?.firstElementChild as HTMLElement | null | undefined;
  if (!line || !content || content.scrollWidth <= content.clientWidth) return null;
  return { index: Number(line.dataset.index), text: line.textContent ?? '' };
}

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
  // The cut line under the pointer, shown whole while that index still holds
  // that line; `pointed` keeps a pointer moving along one line from looking at it again.
  const [whole, setWhole] = useState<{ index: number; line: T; text: string } | null>(null);
  const pointed = useRef<Element | null>(null);
  const forgetWhole = useCallback(() => { pointed.current = null; setWhole(null); }, []);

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
    forgetWhole();
    measure();
  };
  const onMouseMove = (event: React.MouseEvent) => {
    const line = (event.target as HTMLElement).closest?.('.log-window-line') ?? null;
    if (line === pointed.current) return;
    pointed.current = line;
    const cut = cutLine(event.target);
    setWhole(cut && { ...cut, line: lines[cut.index] });
  };
  const shownWhole = whole && lines[whole.index] === whole.line ? whole : null;

  const height = view.height || UNMEASURED_HEIGHT_PX;
  const top = following.current ? Math.max(0, lines.length * lineHeight - height) : view.top;
  const first = Math.max(0, Math.floor(top / lineHeight) - OVERSCAN_LINES);
  const last = Math.min(lines.length, Math.ceil((top + height) / lineHeight) + OVERSCAN_LINES);
  return (
    <div ref={scroller} className={className ? `log-window ${className}` : 'log-window'} onScroll={onScroll}
      onMouseMove={onMouseMove} onMouseLeave={forgetWhole}>
      <div className="log-window-lines" style={{ paddingTop: first * lineHeight, paddingBottom: (lines.length - last) * lineHeight }}>
        {lines.slice(first, last).map((line, offset) => (
          <div key={first + offset} data-index={first + offset} className="log-window-line"
            style={{ height: lineHeight, lineHeight: `${lineHeight}px` }}>
            {renderLine(line, first + offset)}
          </div>
        ))}
        {shownWhole && (
          // Keyed by its line, so that it is placed afresh on each line it shows.
          <Tooltip key={shownWhole.index} open title={shownWhole.text} placement="bottomLeft" arrow={false}
            styles={WHOLE_LINE_STYLES}>
            <div className="log-window-whole" style={{ top: shownWhole.index * lineHeight, height: lineHeight }} />
          </Tooltip>
        )}
      </div>
    </div>
  );
}

export const LogWindow = forwardRef(LogWindowInner) as <T>(
  props: LogWindowProps<T> & { ref?: React.Ref<LogWindowHandle> }) => ReturnType<typeof LogWindowInner>;
