// One line of a name that may be longer than its place: cut with "…", the
// whole text in a tooltip while the cut line is hovered.
import { useRef, useState, type HTMLAttributes, type ReactNode } from 'react';
import { Tooltip } from 'antd';
import './EllipsisText.css';

const isCut = (node: HTMLElement | null) => !!node && node.scrollWidth > node.clientWidth;

const PASS_THROUGH = { root: { pointerEvents: 'none' as const } };

export function EllipsisText({ text, children, className, ...rest }: {
  text: string; children?: ReactNode;
} & HTMLAttributes<HTMLSpanElement>) {
  const line = useRef<HTMLSpanElement>(null);
  const [open, setOpen] = useState(false);
  return (
    // The whole name only informs: it lets the pointer through to the row beneath,
    // so it never hides that row's buttons from a pointer moving down the list.
    <Tooltip title={text} open={open} onOpenChange={(next) => setOpen(next && isCut(line.current))}
      styles={PASS_THROUGH}>
      <span ref={line} className={className ? `ellipsis-text ${className}` : 'ellipsis-text'} {...rest}>
        {children ?? text}
      </span>
    </Tooltip>
  );
}

// For a tree's `titleRender`, with the class `ellipsis-tree` on the tree.
export const ellipsisTitle = (node: { title?: unknown }) => <EllipsisText text={String(node.title ?? '')} />;
