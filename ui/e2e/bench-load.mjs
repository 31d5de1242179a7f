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

function entrySizes() {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const files = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let raw = 0;
  let gzip = 0;
  for (const file of files) {
    const body = fs.readFileSync(path.join(dist, file));
    raw += body.length;
    gzip += zlib.gzipSync(body).length;
  }
  const all = fs.readdirSync(path.join(dist, 'assets')).reduce((n, f) => n + fs.statSync(path.join(dist, 'assets', f)).size, 0);
  return { raw, gzip, all };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;

async function coldLoad(page, url, ready) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.clearBrowserCache');
  await page.goto(url);
  // Checked every frame, so the time is that of the first frame that shows it.
  const shown = await page.waitForFunction((selector) => document.querySelector(selector) && performance.now(), ready, {
    polling: 'raf',
  });
  const shownAt = await shown.jsonValue();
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
  return { fcp, shownAt };
}

const target = await startTarget();
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(target.startUrl); // takes the session cookie
  await page.locator('.sidebar').waitFor();
  const dashboard = [];
  const shown = [];
  const bare = [];
  for (let i = 0; i < loads; i++) {
    bare.push((await coldLoad(page, 'data:text/html,<p id="x">x</p>', '#x')).fcp);
    const load = await coldLoad(page, `${target.origin}/`, '.sidebar');
    dashboard.push(load.fcp);
    shown.push(load.shownAt);
  }
  // The sign-in page: a program whose user has not signed in yet.
  const signInTarget = await startTarget({ signIn: false });
  const signIn = [];
  const signInShown = [];
  const signInBare = [];
  try {
    await page.goto(signInTarget.startUrl);
    await page.locator('.login-card').waitFor();
    for (let i = 0; i < loads; i++) {
      signInBare.push((await coldLoad(page, 'data:text/html,<p id="x">x</p>', '#x')).fcp);
      const load = await coldLoad(page, `${signInTarget.origin}/`, '.login-card');
      signIn.push(load.fcp);
      signInShown.push(load.shownAt);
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
  console.log(`entry bundle (js + css of index.html): ${kb(sizes.raw)}, gzip ${kb(sizes.gzip)} (target <= 200 KiB); all assets ${kb(sizes.all)}`);
  reportRatio("dashboard shown (side navigation in a frame) vs a one-line page's paint", dashboardShown, 2);
  reportRatio("sign-in page shown (its card in a frame) vs a one-line page's paint", signInShownRatio, 2);
  reportRatio('sign-in page first paint vs a one-line page', signInPaint, 1.5);
  reportFigure('entry bundle (js + css of index.html), gzip', '<= 200 KiB', kb(sizes.gzip), sizes.gzip <= 200 * 1024);
} finally {
  await browser.close();
  await target.stop();
}
