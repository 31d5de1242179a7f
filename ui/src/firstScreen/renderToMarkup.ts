// A screen rendered to markup outside a page, as the page draws it: without the
// preloads React puts first (the page loads the images as it draws them) and
// without the notes it leaves where a part was left for the page to render
// (the page's own spinner stands there, as in the interface's first render).
import type { ReactElement } from 'react';
import { renderToString } from 'react-dom/server';

export function renderToMarkup(element: ReactElement): string {
  return renderToString(element)
    .replace(/^(<link rel="preload"[^>]*>)+/, '')
    .replace(/<template[^>]*><\/template>/g, '');
}
