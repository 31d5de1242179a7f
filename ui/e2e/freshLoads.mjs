// Cold loads as at the first start after an install or an update: every load
// in a browser context of its own, with no cache, no compiled code and no
// storage, opened on the program's session (its cookie and page key), served
// by the program itself; and a one-line page from loopback, loaded the same
// way, as what they are held against.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { openSession, PAGE_KEY_STORAGE } from './target.mjs';

const ONE_LINE_PAGE = '<!doctype html><p id="x">x</p>';

// `server` listening on a free port of loopback: its address, and how to stop it.
function onLoopback(server) {
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, stop: () => new Promise((done) => server.close(done)) }));
  });
}

export function serveOneLinePage() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(ONE_LINE_PAGE);
  });
  return onLoopback(server);
}

const STATIC_TYPES = { '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml', '.html': 'text/html; charset=utf-8' };

// A document of the build as the browser draws it with none of its scripts,
// served from loopback with the build's styles, fonts and images: what the
// page costs to draw, apart from its code.
export function serveDocumentWithoutCode(dist, document) {
  const page = fs.readFileSync(path.join(dist, document), 'utf8').replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, '');
  const server = http.createServer((request, response) => {
    const asked = new URL(request.url, 'http://x').pathname;
    const file = asked === '/' ? null : path.join(dist, path.normalize(asked));
    if (file && (!file.startsWith(dist) || !fs.existsSync(file) || !STATIC_TYPES[path.extname(file)])) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': file ? STATIC_TYPES[path.extname(file)] : STATIC_TYPES['.html'], 'Cache-Control': 'no-store' });
    response.end(file ? fs.readFileSync(file) : page);
  });
  return onLoopback(server);
}

// What a fresh context needs to be the program's page: the session cookie and
// the page key, taken from a start address the way a script opens a session.
export async function sessionOf(startUrl) {
  const headers = await openSession(startUrl);
  const [name, value] = headers.Cookie.split(/=(.*)/s);
  return { origin: new URL(startUrl).origin, cookie: { name, value }, key: headers['X-Vextral-Key'] };
}

// The same from a page that holds the session already.
export async function sessionOfPage(page) {
  const { origin, port } = new URL(page.url());
  // Cookies are kept per host, not per port: each program's has its port in its name.
  const cookie = (await page.context().cookies(origin)).find((c) => c.name.endsWith(`_${port}`));
  const key = await page.evaluate((name) => localStorage.getItem(name), PAGE_KEY_STORAGE);
  return { origin, cookie: { name: cookie.name, value: cookie.value }, key };
}

// Installed in every document before its own scripts: every frame notes the
// first moment each sign of use shows, by performance.now() of the document.
function watchSigns(signs) {
  const shownAt = {};
  window.__shownAt = shownAt;
  const shows = {
    typed: (field) => Boolean(document.querySelector(field)?.value),
    names: ([selector, names]) => {
      const shown = [...document.querySelectorAll(selector)].filter((e) => e.checkVisibility()).map((e) => e.textContent);
      return names.every((name) => shown.includes(name));
    },
    present: (selector) => Boolean(document.querySelector(selector)?.checkVisibility()),
  };
  const check = () => {
    const now = performance.now();
    for (const [sign, [kind, what]] of Object.entries(signs)) {
      if (shownAt[sign] === undefined && shows[kind](what)) shownAt[sign] = now;
    }
    if (Object.keys(shownAt).length < Object.keys(signs).length) requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

// Carries the page key into the program's origin before its code runs, where
// a window of the program has it from its earlier start.
function holdPageKey([origin, name, key]) {
  if (location.origin === origin) localStorage.setItem(name, key);
}

export async function firstContentfulPaint(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        new PerformanceObserver((list) => {
          const entry = list.getEntriesByName('first-contentful-paint')[0];
          if (entry) resolve(entry.startTime);
        }).observe({ type: 'paint', buffered: true });
      }),
  );
}

// A user who keeps trying: about every few milliseconds, until the page shows
// the sign; the browser delivers each input once the page's thread is free.
export const TRY_EVERY_MS = 8;
export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A sign counts from when the user can see it: a field may take keys, and the
// page hold its text, before the browser has put its first frame on the screen.
export async function untilShown(page, sign, { act = null, limitMs }) {
  for (const given = Date.now(); Date.now() - given < limitMs;) {
    const tried = Date.now();
    if (act) await act().catch(() => undefined);
    const at = await page.evaluate((name) => window.__shownAt?.[name], sign).catch(() => undefined);
    if (at !== undefined) return Math.max(at, await firstContentfulPaint(page));
    await pause(TRY_EVERY_MS - (Date.now() - tried));
  }
  return null;
}

// What a trace of a load holds: the page's tasks with their scripts' parse,
// compile and run, style and layout, and the network's requests.
// (No more: a fuller trace slows the page it measures.)
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'blink.user_timing', 'loading', 'toplevel'];

// One cold load of `url` in a new context of `browser`: `signs` to watch for
// (see watchSigns), `session` to open it on, `use(page)` the user's part,
// which answers the load's figures; `trace`, a file to write the browser's
// trace of the load to. Answers the first contentful paint and `use`'s figures.
export async function freshLoad(browser, url, { signs = {}, session = null, use = async () => ({}), trace = null }) {
  const context = await browser.newContext();
  try {
    if (session) {
      await context.addCookies([{ ...session.cookie, url: session.origin, httpOnly: true, sameSite: 'Strict' }]);
      await context.addInitScript(holdPageKey, [session.origin, PAGE_KEY_STORAGE, session.key]);
    }
    await context.addInitScript(watchSigns, signs);
    const page = await context.newPage();
    if (trace) await browser.startTracing(page, { path: trace, categories: TRACE_CATEGORIES });
    await page.goto(url, { waitUntil: 'commit' });
    const figures = await use(page);
    const fcp = await firstContentfulPaint(page);
    if (trace) await browser.stopTracing();
    return { fcp, ...figures };
  } finally {
    await context.close();
  }
}
