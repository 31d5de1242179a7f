// Markdown from the maker service, with its parser and renderer in a bundle of
// their own: they load with the first text that needs them, so the first
// screen never waits for them.
import { Suspense } from 'react';
import { lazyNamed } from '../common/lazyNamed';

const SafeMarkdown = lazyNamed(() => import('./SafeMarkdown'), 'SafeMarkdown');

export function MarkdownText({ children }: { children: string }) {
  return (
    <Suspense fallback={<div className="announcement-markdown" />}>
      <SafeMarkdown>{children}</SafeMarkdown>
    </Suspense>
  );
}
