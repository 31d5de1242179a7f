// @vitest-environment jsdom
// The screens drawn before the interface are the interface's own: rendered to
// markup as the build renders them, each is what the interface's first render
// shows after the same start.
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppRoot } from '../app/AppRoot';
import type { DrawnScreen } from './markup';
import { renderToMarkup } from './renderToMarkup';
import { answerTheStart, answering, commandOf, START_ANSWERS } from './startAnswered';

// React's generated ids differ between the two renders, and the order in which
// attributes are written; nothing else may.
const GENERATED_ID = /_[rR]_\w+_/g;

function comparable(container: HTMLElement): string {
  const copy = container.cloneNode(true) as HTMLElement;
  const walker = document.createTreeWalker(copy, NodeFilter.SHOW_COMMENT);
  const comments: Node[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) comments.push(node);
  comments.forEach((node) => node.parentNode!.removeChild(node));
  for (const element of copy.querySelectorAll<HTMLElement>('*')) {
    if (element.hasAttribute('style')) element.setAttribute('style', element.style.cssText);
    const attributes = [...element.attributes].map(({ name, value }) => [name, value.replace(GENERATED_ID, 'id')]);
    attributes.forEach(([name]) => element.removeAttribute(name));
    attributes.sort(([a], [b]) => a.localeCompare(b)).forEach(([name, value]) => element.setAttribute(name, value));
  }
  return copy.innerHTML;
}

afterEach(() => vi.unstubAllGlobals());

describe('the first screens as the build renders them', () => {
  for (const screen of ['sign-in', 'dashboard'] as DrawnScreen[]) {
    it(`${screen}: the same as the interface's first render`, async () => {
      const start = answering(START_ANSWERS[screen]);
      // What the interface asks once shown is never answered here: only its first render counts.
      vi.stubGlobal('fetch', (url: unknown, init?: RequestInit) =>
        commandOf(url) in START_ANSWERS[screen] ? start(url as string, init) : new Promise(() => undefined),
      );
      await answerTheStart();
      const built = document.createElement('div');
      built.innerHTML = renderToMarkup(<AppRoot />);

      await answerTheStart();
      const shown = document.createElement('div');
      const root = createRoot(shown);
      flushSync(() => root.render(<StrictMode><AppRoot /></StrictMode>));
      expect(shown.querySelector(screen === 'sign-in' ? '.login-card' : '.sidebar')).not.toBeNull();
      expect(comparable(built)).toBe(comparable(shown));
      root.unmount();
    });
  }
});
