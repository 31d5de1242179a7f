// Another service on this machine, on another loopback port, that the user's
// browser visits. Browsers scope cookies by host, not by port, so that
// service receives the program's session cookie; it must open nothing there,
// from the service's own code nor from its page in the browser.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

let target;
let browser;
let other;
const seenCookies = [];

// What the other port's page tries in the browser, against the program.
const hostilePage = (programOrigin) => `<!doctype html><meta charset="utf-8"><title>other</title>
<script>
window.outcome = (async () => {
  const tried = {};
  const attempt = async (name, run) => { try { tried[name] = await run(); } catch (e) { tried[name] = 'failed'; } };
  await attempt('cors call', async () => (await fetch('${programOrigin}/ipc/get_db_path', {
    method: 'POST', credentials: 'include', headers: { 'Content-Type': 'application/json' }, body: '{}' })).status);
  await attempt('blind call', async () => (await fetch('${programOrigin}/ipc/get_db_path', {
    method: 'POST', mode: 'no-cors', credentials: 'include', body: '{}' })).type);
  await attempt('stream', async () => (await fetch('${programOrigin}/events', { credentials: 'include' })).status);
  tried.key = localStorage.getItem('vextral:page-key');
  return tried;
})();
</script>`;

before(async () => {
  target = await startTarget();
  browser = await launchBrowser();
  other = createServer((req, res) => {
    if (req.headers.cookie) seenCookies.push(req.headers.cookie);
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(hostilePage(target.origin));
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  await browser?.close();
  await target?.stop();
  await new Promise((resolve) => (other ? other.close(resolve) : resolve()));
});

test('a service on another loopback port that receives the session cookie can call no command nor open the event stream', async () => {
  const page = await browser.context.newPage();
  await page.goto(target.startUrl);
  await page.locator('.sidebar').waitFor({ timeout: 20_000 });

  const visitor = await browser.context.newPage();
  await visitor.goto(`http://127.0.0.1:${other.address().port}/`);
  const tried = await visitor.evaluate(() => window.outcome);
  // The other origin has storage of its own: the page key is not in it.
  assert.equal(tried.key, null);
  assert.notEqual(tried['cors call'], 200);
  assert.notEqual(tried.stream, 200);

  // The browser did hand the cookie over, as the probe found.
  const leaked = seenCookies.map((header) => header.match(/vextral_session[^=]*=[^;]+/)?.[0]).find(Boolean);
  assert.ok(leaked, `the other port saw no session cookie: ${JSON.stringify(seenCookies)}`);
  // With it, the service's own code opens nothing.
  const host = new URL(target.origin).host;
  for (const headers of [
    { Cookie: leaked, Host: host },
    { Cookie: leaked, Host: host, 'Sec-Fetch-Site': 'same-site' },
  ]) {
    const call = await fetch(`${target.origin}/ipc/get_db_path`, {
      method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' }, body: '{}',
    });
    assert.ok(call.status === 401 || call.status === 403, `a call with the cookie alone answered ${call.status}`);
    const stream = await fetch(`${target.origin}/events`, { headers });
    assert.ok(stream.status === 401 || stream.status === 403, `the stream with the cookie alone answered ${stream.status}`);
    await stream.body?.cancel();
  }

  // The program's own page still has its session.
  const status = await page.evaluate(async () => (await fetch('/ipc/get_db_path', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') },
    body: '{}',
  })).status);
  assert.equal(status, 200);
  await visitor.close();
  await page.close();
});
