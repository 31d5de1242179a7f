// The full-window terms dialog: every active text, read to the end, then one
// acceptance for all of them. There is no way round it: no close, no cancel,
// no click outside. The window's own title bar stays above it, so the window
// can still be moved, minimised or closed.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import type { DisclaimerInfo } from './types';
import { AuthTitleBar } from './AuthTitleBar';
import { isScrolledToEnd, KIND_LABELS, parseDisclaimerContent } from './disclaimerContent';
import './DisclaimerModal.css';

export interface DisclaimerModalProps {
  disclaimers: DisclaimerInfo[];
  onAccept: () => void;
}

function DisclaimerText({ disclaimer }: { disclaimer: DisclaimerInfo }) {
  return (
    <section>
      <h2 className="disclaimer-kind">
        <span className="disclaimer-kind-bar" />
        {KIND_LABELS[disclaimer.type] ?? disclaimer.title}
      </h2>
      {parseDisclaimerContent(disclaimer.content).map((block, i) => {
        if (block.kind === 'heading') return <h3 key={i} className="section-title">{block.text}</h3>;
        if (block.kind === 'paragraph') return <p key={i} className="section-text">{block.text}</p>;
        return (
          <ul key={i} className="section-list">
            {block.items.map((item, j) => <li key={j}>{item}</li>)}
          </ul>
        );
      })}
    </section>
  );
}

export function DisclaimerModal({ disclaimers, onAccept }: DisclaimerModalProps) {
  const content = useRef<HTMLDivElement>(null);
  const [read, setRead] = useState(false);
  const [submitting, setSubmitting] = useState(false);

  useEffect(() => {
    if (disclaimers.length === 0) return;
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, [disclaimers.length]);

  // A text that fits without scrolling never fires a scroll event, so the
  // rule is also checked once the texts are laid out.
  useLayoutEffect(() => {
    if (content.current && isScrolledToEnd(content.current)) setRead(true);
  }, [disclaimers]);

  if (disclaimers.length === 0) return null;

  const onScroll = () => {
    if (content.current && isScrolledToEnd(content.current)) setRead(true);
  };

  const accept = async () => {
    setSubmitting(true);
    for (const d of disclaimers) {
      // A failed acceptance must not keep the user out of the program.
      await invoke('accept_disclaimer', { disclaimerId: d.id }).catch(() => undefined);
    }
    onAccept();
  };

  const enabled = read && !submitting;
  return (
    <div className="disclaimer-overlay">
      <div className="disclaimer-backdrop" />
      <AuthTitleBar className="disclaimer-titlebar" />
      <div className="disclaimer-modal" role="dialog" aria-modal="true" aria-label="服务条款">
        <div className="disclaimer-header">
          <div className="disclaimer-icon">!</div>
          <h1>服务条款</h1>
          <p>使用前请仔细阅读以下条款</p>
        </div>
        <div className="disclaimer-content" ref={content} onScroll={onScroll}>
          {disclaimers.map((d, i) => (
            <div key={String(d.id)}>
              {i > 0 && <hr />}
              <DisclaimerText disclaimer={d} />
            </div>
          ))}
        </div>
        <div className="disclaimer-actions">
          <div className={`scroll-hint${read ? ' hidden' : ''}`}>
            <span aria-hidden="true">↓ </span>请滚动阅读完整内容
          </div>
          <button type="button" className={`accept-button${enabled ? ' enabled' : ''}`} disabled={!enabled} onClick={accept}>
            {submitting ? '提交中...' : (
              <>
                <span aria-hidden="true">✓ </span>同意并继续
              </>
            )}
          </button>
        </div>
      </div>
    </div>
  );
}
