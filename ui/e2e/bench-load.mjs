// Loads of the dashboard and of the sign-in page in headless Chromium, and the
// moment each is usable, measured two ways:
// - cold, as at the first start after an install: every load in a fresh
//   browser context (no cache, no compiled code), served by the program; the
//   sign-in field takes a key, the dashboard shows the stored account by name
//   and answers a click on 文件管理 with the files page; against a one-line
//   page from loopback loaded the same way, all interleaved;
// - warm: one browser context whose cache is cleared before each load, this
//   build against the build of a fixed earlier commit in turn against one
//   program, the dashboard's navigation answering a click; beside them the
//   paint of a one-line page in the same browser.
// And the size of what the first load fetches. Loads of each kind:
// VEXTRAL_BENCH_LOADS (default 5). VEXTRAL_BENCH_TRACE=<folder>: one more cold
// load of each screen traced into that folder, and where its time went.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { PAGE_KEY_STORAGE, startTarget } from './target.mjs';
import { launchBrowser, launchBrowserForFreshContexts } from './browser.mjs';
import { startDriveSession } from './driveSession.mjs';
import { firstContentfulPaint, freshLoad, pause, serveDocumentWithoutCode, serveOneLinePage, sessionOf, sessionOfPage, TRY_EVERY_MS, untilShown } from './freshLoads.mjs';
import { printBreakdown } from '../bench/traceBreakdown.mjs';
import { reportFigure, reportRatio } from '../bench/figure.mjs';
import { baselineBuild } from '../bench/baselineBuild.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', 'dist');
const loads = Number(process.env.VEXTRAL_BENCH_LOADS || 5);

// The interface as it was before its first screen was made simple: what this
// build must be no later than.
const BASELINE_COMMIT = 'efeb3877f0189383c19608662a9904ea7fa89b0e';

const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(path.join(dist, file))).length;

// What index.html loads (the entry), and what the entry imports at once besides
// (the interface's code, with the chunks it imports, and its styles): all of it
// is needed before the first screen can be used. Beside it, what a start with a
// held session loads too: all the entry imports (the dashboard's code and its
// first page's, fetched as soon as the session is known).
function entrySizes() {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const assets = (pattern) => [...html.matchAll(pattern)].map((m) => m[1]);
  const entry = [
    ...assets(/<script[^>]*\ssrc="\/(assets\/[^"]+\.js)"/g),
    ...assets(/<link rel="stylesheet"[^>]*\shref="\/(assets\/[^"]+\.css)"/g),
  ];
  const entryScript = fs.readFileSync(path.join(dist, entry.find((f) => f.endsWith('.js'))), 'utf8');
  const importedByEntry = JSON.parse(entryScript.match(/__vite__mapDeps=.*?\(m\.f=(\[[^\]]*\])/)?.[1] ?? '[]');
  // The interface's import and the indices of the chunks and styles it brings, as the entry names them.
  const interfaceImport = entryScript.match(/import\(`\.\/(mountInterface-[\w-]+\.js)`\)[^;]*?__vite__mapDeps\(\[([\d,]*)\]\)/);
  if (!interfaceImport) throw new Error('the entry imports no interface');
  const interfaceFiles = [`assets/${interfaceImport[1]}`, ...interfaceImport[2].split(',').map((i) => importedByEntry[Number(i)])];
  const atStart = new Set([...entry, ...interfaceFiles]);
  const signedInStart = new Set([...atStart, ...importedByEntry]);
  const sum = (files, size) => [...files].reduce((n, f) => n + size(f), 0);
  return {
    raw: sum(entry, (f) => fs.statSync(path.join(dist, f)).size),
    gzip: sum(entry, gzipSize),
    atStart: sum(atStart, gzipSize),
    signedInStart: sum(signedInStart, gzipSize),
    all: fs.readdirSync(path.join(dist, 'assets')).reduce((n, f) => n + fs.statSync(path.join(dist, 'assets', f)).size, 0),
  };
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

// A load not usable by then is not waited for: its time is left out (as null)
// and its build's figure is missed.
const ANSWER_LIMIT_MS = 30_000;

// Acts as a user who keeps trying from the moment the page is asked for, as
// untilShown does.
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

// The cold loads' program: a signed-in user with one drive account stored,
// on the fake drive, whose information the program asks the drive for.
const COLD_ACCOUNT = { bduss: 'BDUSSCOLD', stoken: 'STOKENCOLD', uk: 4001, username: 'erin', bdstoken: 'BDSTOKENCOLD' };
const COLD_SEED = { accounts: [{ ...COLD_ACCOUNT, files: [{ path: '/资料/说明.txt' }] }] };
const FILES_NAV = '[data-nav="file-management"]';
const ACCOUNT_NAMES = '[data-page="account-management"] [data-testid="account-name"]';
const FILES_PAGE = '[data-page="file-management"] .file-page';

const SIGN_IN_SIGNS = { typed: ['typed', SIGN_IN_FIELD] };
const DASHBOARD_SIGNS = { names: ['names', [ACCOUNT_NAMES, [COLD_ACCOUNT.username]]], files: ['present', FILES_PAGE] };

// Where the user aims, from a load that is not counted (it also takes the
// browser's own first-context costs).
async function aimOf(browser, session, signs, selector) {
  const { at } = await freshLoad(browser, `${session.origin}/`, {
    session,
    signs,
    use: async (page) => ({ at: await centreOf(page.locator(selector)) }),
  });
  return at;
}

const coldScreens = (browser, sessions, aims) => ({
  'sign-in page': {
    url: `${sessions.signIn.origin}/`,
    session: sessions.signIn,
    signs: SIGN_IN_SIGNS,
    use: async (page) => ({ usable: await untilShown(page, 'typed', { act: typeAt(page, aims.signIn), limitMs: ANSWER_LIMIT_MS }) }),
  },
  dashboard: {
    url: `${sessions.dashboard.origin}/`,
    session: sessions.dashboard,
    signs: DASHBOARD_SIGNS,
    // The user waits for the stored account, then asks for the files page.
    use: async (page) => {
      const names = await untilShown(page, 'names', { limitMs: ANSWER_LIMIT_MS });
      if (names === null) return { names, usable: null };
      const files = await untilShown(page, 'files', { act: clickAt(page, aims.filesNav), limitMs: ANSWER_LIMIT_MS });
      return { names, usable: files };
    },
  },
});

// What bounds the sign-in page: its own document drawn without its code.
const DRAWN_ALONE = 'sign-in document without its code';

// Every round loads the one-line page, the sign-in page's document alone and
// both screens, each first in turn.
async function measureCold(browser, screens, bareUrl, drawnAloneUrl) {
  const urls = { 'one-line page': bareUrl, [DRAWN_ALONE]: drawnAloneUrl };
  const kinds = [...Object.keys(urls), ...Object.keys(screens)];
  const figures = Object.fromEntries(kinds.map((kind) => [kind, []]));
  for (let i = 0; i < loads; i++) {
    for (let k = 0; k < kinds.length; k++) {
      const kind = kinds[(i + k) % kinds.length];
      const screen = screens[kind];
      figures[kind].push(await freshLoad(browser, screen ? screen.url : urls[kind], screen ?? {}));
    }
  }
  return figures;
}

async function traceCold(browser, screens, folder) {
  fs.mkdirSync(folder, { recursive: true });
  for (const [kind, screen] of Object.entries(screens)) {
    const file = path.join(folder, `${kind.replace(/\W+/g, '-')}.json`);
    const load = await freshLoad(browser, screen.url, { ...screen, trace: file });
    console.log(`trace of one cold load of the ${kind} (usable at ${load.usable?.toFixed(0)} ms): ${file}`);
    printBreakdown(file, { until: load.usable });
  }
}

function reportCold(figures) {
  const of = (kind, key) => figures[kind].map((load) => load[key]);
  const bare = median(of('one-line page', 'fcp'));
  const ms = (x) => `${x.toFixed(0)} ms`;
  console.log(`cold: ${loads} loads of each, each in a fresh browser context; the one-line page's first paint: median ${ms(bare)}`);
  const alone = median(of(DRAWN_ALONE, 'fcp'));
  console.log(`cold sign-in page's document (signin.html) without its code, from loopback: first paint ${ms(alone)} (${(alone / bare).toFixed(2)}x): ` +
    'the least the sign-in page can be usable at');
  const ratios = {};
  for (const [kind, action] of [['sign-in page', 'its user-name field takes a key'],
    ['dashboard', 'the stored account shown by name, then 文件管理 answered with the files page']]) {
    const usable = of(kind, 'usable');
    const fcp = median(of(kind, 'fcp'));
    const names = kind === 'dashboard' ? `; the account shown by name at ${ms(median(of(kind, 'names').map((x) => x ?? Infinity)))}` : '';
    ratios[kind] = { usable: usable.includes(null) ? null : median(usable) / bare, fcp: fcp / bare };
    console.log(`cold ${kind} usable (${action}): ` +
      (usable.includes(null) ? `a load not usable within ${ANSWER_LIMIT_MS / 1000} s` : `median ${ms(median(usable))} (${ratios[kind].usable.toFixed(2)}x)`) +
      `${names}; first contentful paint ${ms(fcp)} (${ratios[kind].fcp.toFixed(2)}x)`);
  }
  const row = (figure, ratio, limit) => (ratio === null
    ? reportFigure(figure, `<= ${limit}x`, `a load not usable within ${ANSWER_LIMIT_MS / 1000} s`, false)
    : reportRatio(figure, ratio, limit));
  row("sign-in page usable cold (its user-name field takes a key) vs a one-line page's first paint, fresh contexts", ratios['sign-in page'].usable, 3);
  row("dashboard usable cold (the stored account by name, then 文件管理 shows the files page) vs a one-line page's first paint, fresh contexts", ratios.dashboard.usable, 4);
  row("sign-in page first paint cold vs a one-line page's, fresh contexts", ratios['sign-in page'].fcp, 1.5);
}

async function runCold() {
  if (target.kind !== 'binary') {
    console.log('cold loads: measured against the program only (the stand-in holds no sign-in page)');
    return;
  }
  const drive = await startDriveSession({ seed: COLD_SEED });
  const signedOut = await startTarget({ signIn: false });
  const oneLine = await serveOneLinePage();
  const drawnAlone = await serveDocumentWithoutCode(dist, 'signin.html');
  const fresh = await launchBrowserForFreshContexts();
  try {
    const sessions = { dashboard: await sessionOfPage(drive.page), signIn: await sessionOf(signedOut.startUrl) };
    await drive.page.close();
    const aims = {
      signIn: await aimOf(fresh, sessions.signIn, SIGN_IN_SIGNS, SIGN_IN_FIELD),
      filesNav: await aimOf(fresh, sessions.dashboard, DASHBOARD_SIGNS, FILES_NAV),
    };
    const screens = coldScreens(fresh, sessions, aims);
    reportCold(await measureCold(fresh, screens, oneLine.url, drawnAlone.url));
    if (process.env.VEXTRAL_BENCH_TRACE) await traceCold(fresh, screens, process.env.VEXTRAL_BENCH_TRACE);
  } finally {
    await fresh.close();
    await oneLine.stop();
    await drawnAlone.stop();
    await signedOut.stop();
    await drive.stop();
  }
}

const reportUsable = (figure, ratio) => (ratio === null
  ? reportFigure(figure, '<= 1x', `a load not usable within ${ANSWER_LIMIT_MS / 1000} s`, false)
  : reportRatio(figure, ratio, 1));

async function runWarm() {
  const builds = [
    { name: 'this', files: filesOf(dist) },
    { name: 'baseline', files: filesOf(baselineBuild(BASELINE_COMMIT)) },
  ];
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
    const ms = (xs) => `${median(xs).toFixed(0)} ms`;
    console.log(`warm: ${target.kind}; ${loads} loads of each build in one browser context, this build against ${BASELINE_COMMIT.slice(0, 10)}`);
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
        `warm ${screen} usable (${action}): median ${ms(figures.this.usable)} (${(now / bare).toFixed(2)}x the one-line page's paint of ${bare.toFixed(0)} ms), ` +
          `the earlier build ${ms(figures.baseline.usable)} (${(then / bare).toFixed(2)}x); first contentful paint ${ms(figures.this.fcp)} (earlier ${ms(figures.baseline.fcp)})`,
      );
    }
    reportUsable("dashboard usable (its navigation answers a click) vs the earlier build's, same run", usable.dashboard);
    reportUsable("sign-in page usable (its field takes a key) vs the earlier build's, same run", usable['sign-in page']);
    reportRatio('sign-in page first paint vs a one-line page', median(signIn.this.fcp) / median(signIn.bare), 1.5);
  } finally {
    await browser.close();
  }
}

function reportSizes() {
  const sizes = entrySizes();
  console.log(`entry bundle (js + css of index.html): ${kb(sizes.raw)}, gzip ${kb(sizes.gzip)} (target <= 200 KiB); with the interface it loads at once, gzip ${kb(sizes.atStart)} (target <= 200 KiB); a start with a held session, with the dashboard's code, gzip ${kb(sizes.signedInStart)}; all assets ${kb(sizes.all)}`);
  reportFigure('entry bundle (js + css of index.html), gzip', '<= 200 KiB', kb(sizes.gzip), sizes.gzip <= 200 * 1024);
  reportFigure('code loaded at start (the entry and the interface it loads at once), gzip', '<= 200 KiB', kb(sizes.atStart), sizes.atStart <= 200 * 1024);
}

const target = await startTarget();
try {
  // VEXTRAL_BENCH_ONLY=cold (or warm) while working on one of them.
  if (process.env.VEXTRAL_BENCH_ONLY !== 'warm') await runCold();
  if (process.env.VEXTRAL_BENCH_ONLY !== 'cold') await runWarm();
  reportSizes();
} finally {
  await target.stop();
}
