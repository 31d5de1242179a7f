// Cold load of the dashboard and of the sign-in page in headless Chromium: first
// contentful paint and the moment the page shows, against the paint of a
// one-line page in the same browser, and the size of what the first load
// fetches. Loads: VEXTRAL_BENCH_LOADS (default 5).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { reportFigure, reportRatio } from '../bench/figure.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', 'dist');
const loads = Number(process.env.VEXTRAL_BENCH_LOADS || 5);

const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(path.join(dist, file))).length;

// What index.html loads (the entry), and what the entry loads at once besides
// (the interface's code, with the chunks it imports): all of it is needed before
// the first screen can be used.
function entrySizes() {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const entry = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  const entryScript = fs.readFileSync(path.join(dist, entry.find((f) => f.endsWith('.js'))), 'utf8');
  const loadedAtOnce = JSON.parse(entryScript.match(/__vite__mapDeps=.*?\(m\.f=(\[[^\]]*\])/)?.[1] ?? '[]');
  const raw = entry.reduce((n, f) => n + fs.statSync(path.join(dist, f)).size, 0);
  const gzip = entry.reduce((n, f) => n + gzipSize(f), 0);
  const atStart = gzip + loadedAtOnce.reduce((n, f) => n + gzipSize(f), 0);
  const all = fs.readdirSync(path.join(dist, 'assets')).reduce((n, f) => n + fs.statSync(path.join(dist, 'assets', f)).size, 0);
  return { raw, gzip, atStart, all };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;

const BARE_PAGE = 'data:text/html,<p id="x">x</p>';
const SELECTORS = ['#x', '.sidebar', '.login-card'];

// Installed in every document before its own scripts: from its start, every
// frame checks for each selector, and keeps the time of the first frame that
// shows it, and of the first that shows it drawn by the interface itself (not
// the screen the page draws before the interface's code has loaded).
function watchFrames(selectors) {
  const frames = {};
  window.__firstFrames = frames;
  const check = () => {
    const drawnEarly = document.querySelector('[data-first-screen]');
    for (const selector of selectors) {
      if (!document.querySelector(selector)) continue;
      frames[selector] ??= { shown: performance.now() };
      if (!drawnEarly) frames[selector].interface ??= performance.now();
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

async function coldLoad(page, url, ready) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.clearBrowserCache');
  await page.goto(url);
  const frames = await page.waitForFunction((selector) => window.__firstFrames?.[selector]?.interface && window.__firstFrames[selector], ready);
  const { shown: shownAt, interface: interfaceAt } = await frames.jsonValue();
  const fcp = await page.evaluate(
    () =>
      new Promise((resolve) => {
        new PerformanceObserver((list) => {
          const entry = list.getEntriesByName('first-contentful-paint')[0];
          if (entry) resolve(entry.startTime);
        }).observe({ type: 'paint', buffered: true });
      }),
  );
  await cdp.detach();
  return { fcp, shownAt, interfaceAt };
}

const target = await startTarget();
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.addInitScript(watchFrames, SELECTORS);
  await page.goto(target.startUrl); // takes the session cookie
  await page.locator('.sidebar').waitFor();
  const dashboard = [];
  const shown = [];
  const dashboardInterface = [];
  const bare = [];
  for (let i = 0; i < loads; i++) {
    bare.push((await coldLoad(page, BARE_PAGE, '#x')).fcp);
    const load = await coldLoad(page, `${target.origin}/`, '.sidebar');
    dashboard.push(load.fcp);
    shown.push(load.shownAt);
    dashboardInterface.push(load.interfaceAt);
  }
  // The sign-in page: a program whose user has not signed in yet.
  const signInTarget = await startTarget({ signIn: false });
  const signIn = [];
  const signInShown = [];
  const signInInterface = [];
  const signInBare = [];
  try {
    await page.goto(signInTarget.startUrl);
    await page.locator('.login-card').waitFor();
    for (let i = 0; i < loads; i++) {
      signInBare.push((await coldLoad(page, BARE_PAGE, '#x')).fcp);
      const load = await coldLoad(page, `${signInTarget.origin}/`, '.login-card');
      signIn.push(load.fcp);
      signInShown.push(load.shownAt);
      signInInterface.push(load.interfaceAt);
    }
  } finally {
    await signInTarget.stop();
  }
  const sizes = entrySizes();
  const ratio = median(dashboard) / median(bare);
  const dashboardShown = median(shown) / median(bare);
  const signInPaint = median(signIn) / median(signInBare);
  const signInShownRatio = median(signInShown) / median(signInBare);
  console.log(`target: ${target.kind}; ${loads} cold loads`);
  console.log(`first contentful paint: dashboard median ${median(dashboard).toFixed(0)} ms, one-line page ${median(bare).toFixed(0)} ms, ratio ${ratio.toFixed(1)}`);
  console.log(`dashboard shown (side navigation in a frame): median ${median(shown).toFixed(0)} ms, ${dashboardShown.toFixed(2)}x the one-line page's paint (target <= 2)`);
  console.log(`first contentful paint: sign-in page median ${median(signIn).toFixed(0)} ms, one-line page ${median(signInBare).toFixed(0)} ms, ratio ${signInPaint.toFixed(2)} (target <= 1.5)`);
  console.log(`sign-in page shown (its card in a frame): median ${median(signInShown).toFixed(0)} ms, ${signInShownRatio.toFixed(2)}x the one-line page's paint (target <= 2)`);
  console.log(`the interface in place of the drawn screen: dashboard median ${median(dashboardInterface).toFixed(0)} ms (${(median(dashboardInterface) / median(bare)).toFixed(2)}x), sign-in page ${median(signInInterface).toFixed(0)} ms (${(median(signInInterface) / median(signInBare)).toFixed(2)}x)`);
  console.log(`entry bundle (js + css of index.html): ${kb(sizes.raw)}, gzip ${kb(sizes.gzip)} (target <= 200 KiB); with the interface it loads at once, gzip ${kb(sizes.atStart)} (target <= 200 KiB); all assets ${kb(sizes.all)}`);
  reportRatio("dashboard shown (side navigation in a frame) vs a one-line page's paint", dashboardShown, 2);
  reportRatio("sign-in page shown (its card in a frame) vs a one-line page's paint", signInShownRatio, 2);
  reportRatio('sign-in page first paint vs a one-line page', signInPaint, 1.5);
  reportFigure('entry bundle (js + css of index.html), gzip', '<= 200 KiB', kb(sizes.gzip), sizes.gzip <= 200 * 1024);
  reportFigure('code loaded at start (the entry and the interface it loads at once), gzip', '<= 200 KiB', kb(sizes.atStart), sizes.atStart <= 200 * 1024);
} finally {
  await browser.close();
  await target.stop();
}
