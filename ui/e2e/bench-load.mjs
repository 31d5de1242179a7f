// Cold load of the dashboard and of the sign-in page in headless Chromium: the
// moment the interface is usable (the dashboard's navigation answers a click,
// the sign-in field takes a key), for this build and for the build of a fixed
// earlier commit, loaded in turn against one program; beside them the paint of
// a one-line page in the same browser, and the size of what the first load
// fetches. Loads: VEXTRAL_BENCH_LOADS (default 5).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { PAGE_KEY_STORAGE, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { reportFigure, reportRatio } from '../bench/figure.mjs';
import { baselineBuild } from '../bench/baselineBuild.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', 'dist');
const loads = Number(process.env.VEXTRAL_BENCH_LOADS || 5);

// The interface as it was before its first screen was made simple: what this
// build must be no later than.
const BASELINE_COMMIT = 'efeb3877f0189383c19608662a9904ea7fa89b0e';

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

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.woff': 'font/woff', '.png': 'image/png' };

// Every file of a build, by the path the page asks it at.
function filesOf(folder) {
  const files = new Map();
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else files.set(`/${path.relative(folder, full)}`, { body: fs.readFileSync(full).toString('base64'), type: TYPES[path.extname(full)] ?? 'application/octet-stream' });
    }
  };
  walk(folder);
  return files;
}

// The page is served the files of the build in use in place of the program's
// own, through the browser's interception of the page and its assets only: the
// program answers every call, and both builds reach the page the same way. An
// earlier build may not know the page key: its calls and its event stream get
// the key of this session added where they lack it, so the program answers
// them as it answers this build's (every call of both builds passes through
// the same interception).
async function servedBuilds(page, origin) {
  const cdp = await page.context().newCDPSession(page);
  let files = new Map();
  let key = '';
  cdp.on('Fetch.requestPaused', ({ requestId, request }) => {
    const { pathname } = new URL(request.url);
    const file = files.get(pathname === '/' ? '/index.html' : pathname);
    const answered = file
      ? cdp.send('Fetch.fulfillRequest', { requestId, responseCode: 200, responseHeaders: [{ name: 'Content-Type', value: file.type }], body: file.body })
      : cdp.send('Fetch.continueRequest', { requestId, ...withPageKey(pathname, request.headers, key) });
    answered.catch(() => undefined);
  });
  const paths = ['/', '/vextral.svg', '/assets/*', '/ipc/*', '/events'];
  await cdp.send('Fetch.enable', { patterns: paths.map((p) => ({ urlPattern: `${origin}${p}` })) });
  return {
    use(build) {
      files = build.files;
    },
    setKey(handed) {
      key = handed;
    },
  };
}

// The headers to continue a call with: its own, and the page key when it has none.
function withPageKey(pathname, headers, key) {
  const bridge = pathname.startsWith('/ipc/') || pathname === '/events';
  if (!bridge || !key || Object.keys(headers).some((name) => name.toLowerCase() === 'x-vextral-key')) return {};
  return { headers: [...Object.entries(headers).map(([name, value]) => ({ name, value })), { name: 'X-Vextral-Key', value: key }] };
}

const BARE_PAGE = 'data:text/html,<p id="x">x</p>';
const NAV_TARGET = '[data-nav="settings"]';
const SIGN_IN_FIELD = 'input[placeholder="请输入用户名"]';

// Installed in every document before its own scripts: every frame checks whether
// the user's action has been answered (the navigation entry clicked is the
// current page, the field shows the key), and keeps the time of the first that shows it.
function watchAnswer([navTarget, signInField]) {
  const check = () => {
    const navigated = document.querySelector(`${navTarget}[aria-current="page"]`);
    const typed = document.querySelector(signInField)?.value;
    if (navigated || typed) window.__answeredAt = performance.now();
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

// Acts as a user who keeps trying from the moment the page is asked for, about
// every few milliseconds; the browser delivers each input once the page's
// thread is free to take it.
const TRY_EVERY_MS = 8;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A load not usable by then is not waited for: its time is left out (as null)
// and its build's figure is missed.
const ANSWER_LIMIT_MS = 30_000;

async function tryUntilAnswered(page, act) {
  for (const given = Date.now(); Date.now() - given < ANSWER_LIMIT_MS;) {
    const tried = Date.now();
    await act().catch(() => undefined);
    const at = await page.evaluate(() => window.__answeredAt).catch(() => undefined);
    if (at !== undefined) return at;
    await pause(TRY_EVERY_MS - (Date.now() - tried));
  }
  return null;
}

async function firstContentfulPaint(page) {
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

async function coldLoad(page, url, act) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.clearBrowserCache');
  await cdp.detach();
  await page.goto(url, { waitUntil: 'commit' });
  const usable = act ? await tryUntilAnswered(page, act) : undefined;
  return { fcp: await firstContentfulPaint(page), usable };
}

const centreOf = async (locator) => {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

// One screen: each load takes the one-line page, then both builds in an order
// that alternates, so neither always comes first.
async function measureScreen(browser, target, builds, ready, actAt) {
  const page = await browser.context.newPage();
  await page.addInitScript(watchAnswer, [NAV_TARGET, SIGN_IN_FIELD]);
  const served = await servedBuilds(page, target.origin);
  served.use(builds[0]);
  // Takes the session cookie; this build's page fetches the page key and keeps it.
  await page.goto(target.startUrl);
  const kept = await page.waitForFunction((name) => localStorage.getItem(name), PAGE_KEY_STORAGE, { timeout: 20_000 }).catch(() => null);
  const key = kept ? await kept.jsonValue() : '';
  if (!key) throw new Error('the start address handed over no page key');
  served.setKey(key);
  const at = await centreOf(page.locator(ready));
  const act = actAt(page, at);
  const figures = { bare: [], ...Object.fromEntries(builds.map((b) => [b.name, { fcp: [], usable: [] }])) };
  for (let i = 0; i < loads; i++) {
    figures.bare.push((await coldLoad(page, BARE_PAGE)).fcp);
    for (const build of i % 2 ? [...builds].reverse() : builds) {
      // A build that was once not usable in time has its figure missed already.
      if (figures[build.name].usable.includes(null)) continue;
      served.use(build);
      const load = await coldLoad(page, `${target.origin}/`, act);
      figures[build.name].fcp.push(load.fcp);
      figures[build.name].usable.push(load.usable);
    }
  }
  await page.close();
  return figures;
}

const clickAt = (page, { x, y }) => () => page.mouse.click(x, y);
const typeAt = (page, { x, y }) => async () => {
  await page.mouse.click(x, y);
  await page.keyboard.press('a');
};

const reportUsable = (figure, ratio) => (ratio === null
  ? reportFigure(figure, '<= 1x', `a load not usable within ${ANSWER_LIMIT_MS / 1000} s`, false)
  : reportRatio(figure, ratio, 1));

const builds = [
  { name: 'this', files: filesOf(dist) },
  { name: 'baseline', files: filesOf(baselineBuild(BASELINE_COMMIT)) },
];
const target = await startTarget();
const browser = await launchBrowser();
try {
  const dashboard = await measureScreen(browser, target, builds, NAV_TARGET, clickAt);
  // The sign-in page: a program whose user has not signed in yet.
  const signInTarget = await startTarget({ signIn: false });
  let signIn;
  try {
    signIn = await measureScreen(browser, signInTarget, builds, SIGN_IN_FIELD, typeAt);
  } finally {
    await signInTarget.stop();
  }
  const sizes = entrySizes();
  const ms = (xs) => `${median(xs).toFixed(0)} ms`;
  console.log(`target: ${target.kind}; ${loads} cold loads of each build, this build against ${BASELINE_COMMIT.slice(0, 10)}`);
  const usable = {};
  for (const [screen, figures, action] of [['dashboard', dashboard, 'its navigation answers a click'], ['sign-in page', signIn, 'its field takes a key']]) {
    const unanswered = builds.filter((b) => figures[b.name].usable.includes(null)).map((b) => b.name);
    if (unanswered.length > 0) {
      console.log(`${screen}: a load of ${unanswered.join(' and ')} was not usable within ${ANSWER_LIMIT_MS / 1000} s`);
      usable[screen] = null;
      continue;
    }
    const bare = median(figures.bare);
    const [now, then] = [median(figures.this.usable), median(figures.baseline.usable)];
    usable[screen] = now / then;
    console.log(
      `${screen} usable (${action}): median ${ms(figures.this.usable)} (${(now / bare).toFixed(2)}x the one-line page's paint of ${bare.toFixed(0)} ms), ` +
        `the earlier build ${ms(figures.baseline.usable)} (${(then / bare).toFixed(2)}x); first contentful paint ${ms(figures.this.fcp)} (earlier ${ms(figures.baseline.fcp)})`,
    );
  }
  const signInPaint = median(signIn.this.fcp) / median(signIn.bare);
  console.log(`entry bundle (js + css of index.html): ${kb(sizes.raw)}, gzip ${kb(sizes.gzip)} (target <= 200 KiB); with the interface it loads at once, gzip ${kb(sizes.atStart)} (target <= 200 KiB); all assets ${kb(sizes.all)}`);
  reportUsable("dashboard usable (its navigation answers a click) vs the earlier build's, same run", usable.dashboard);
  reportUsable("sign-in page usable (its field takes a key) vs the earlier build's, same run", usable['sign-in page']);
  reportRatio('sign-in page first paint vs a one-line page', signInPaint, 1.5);
  reportFigure('entry bundle (js + css of index.html), gzip', '<= 200 KiB', kb(sizes.gzip), sizes.gzip <= 200 * 1024);
  reportFigure('code loaded at start (the entry and the interface it loads at once), gzip', '<= 200 KiB', kb(sizes.atStart), sizes.atStart <= 200 * 1024);
} finally {
  await browser.close();
  await target.stop();
}
