// Markdown from the maker service (announcements, changelogs), rendered as
// text: raw HTML is dropped, the default URL filter removes javascript:,
// data: and vbscript: targets, links open in the user's browser only for web
// addresses, and images load only over https.
import type { ReactNode } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { isWebUrl, openUrl } from '../bridge';

const components: Components = {
  a({ href, children }) {
    if (!href || !isWebUrl(href)) return <span>{children}</span>;
    return (
      <a
        href={href}
        rel="noopener noreferrer"
        onClick={(event) => {
          event.preventDefault();
          openUrl(href).catch(() => undefined);
        }}
      >
        {children}
      </a>
    );
  },
  img({ src, alt }) {
    if (typeof src !== 'string' || !src.startsWith('https://')) return <span>{alt}</span>;
    return <img src={src} alt={alt ?? ''} style={{ maxWidth: '100%' }} />;
  },
};

export function SafeMarkdown({ children }: { children: string }): ReactNode {
  return (
    <div className="announcement-markdown">
      <Markdown remarkPlugins={[remarkGfm]} skipHtml components={components}>
        {children}
      </Markdown>
    </div>
  );
}
