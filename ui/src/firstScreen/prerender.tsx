/// <reference types="node" />
// Build time, in Node: renders the first screens with the interface's own
// components, as the interface's first render shows them once the start's
// answers are in, and collects the kit's styles they generate, with the kit's
// map of those styles' cache paths: at run time the kit finds each of them in
// the map and skips generating it again. Usage: node prerender.js <output.json>
import fs from 'node:fs';
import path from 'node:path';
import { createCache, extractStyle, StyleProvider } from '@ant-design/cssinjs';
import { AppRoot } from '../app/AppRoot';
import type { DrawnScreen, FirstScreenMarkup, ScreenMarkup } from './markup';
import { renderToMarkup } from './renderToMarkup';
import { answerTheStart, answering, START_ANSWERS } from './startAnswered';

// The window of a browser tab, or of the desktop shell with its window controls.
const windowOf = (desktop: boolean) => (desktop ? { webkit: { messageHandlers: { vextralWindow: {} } } } : {});

const cache = createCache();

async function render(screen: DrawnScreen, desktop: boolean): Promise<string> {
  Object.assign(globalThis, { fetch: answering(START_ANSWERS[screen]), window: windowOf(desktop) });
  await answerTheStart();
  return renderToMarkup(
    <StyleProvider cache={cache}>
      <AppRoot />
    </StyleProvider>,
  );
}

async function renderBoth(screen: DrawnScreen): Promise<ScreenMarkup> {
  return { browser: await render(screen, false), desktop: await render(screen, true) };
}

const markup: FirstScreenMarkup = { 'sign-in': await renderBoth('sign-in'), dashboard: await renderBoth('dashboard') };
const output = process.argv[2];
fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, JSON.stringify({ markup, kitCss: extractStyle(cache, { plain: true }) }));
