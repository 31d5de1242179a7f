// Starts what the browser tests talk to, in a temporary home: the built program
// in headless mode (VEXTRAL_E2E_TARGET=binary, the default; VEXTRAL_BINARY=path)
// or the stand-in bridge (VEXTRAL_E2E_TARGET=standin), which can also push
// events. Both print the start address with its token on standard output.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The program's maker service: the fake one, started with the key the program is given.
const TEST_SIGNING_KEY = '5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8';
// The same contact settings the stand-in serves, unsafe link included.
const CONTACT_CONFIG = JSON.stringify({
  contact_tag_text: '联系作者',
  contact_title: '联系我们',
  contact_description: '<b>使用中遇到问题？</b>',
  contact_email: 'help@example.com',
  contact_wechat: 'vextral-help',
  contact_url: 'javascript:alert(1)',
});

export async function startFakeMakerService(env = process.env, args = []) {
  const binary = process.env.VEXTRAL_FAKE_MAKER_SERVICE || path.join(repoRoot, 'build/default/tests/fake_maker_service');
  const child = spawn(binary, args, { env: { ...env, VEXTRAL_SIGNING_KEY: TEST_SIGNING_KEY }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`fake maker service printed no address:\n${output}`)), 10_000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/FAKE_MAKER_SERVICE_URL=(\S+)/);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.once('exit', (code) => reject(new Error(`fake maker service exited with ${code}:\n${output}`)));
  });
  return {
    child,
    url,
    // The key the fake signs its update packages with.
    updaterKey: output.match(/FAKE_UPDATER_PUBLIC_KEY=(\S+)/)?.[1],
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// Opens a session as a script does: the start address, not followed, answers
// with the session cookie and, in the fragment of where it leads, a handover
// code; the code and the cookie fetch the page key, once. Every call and the
// event stream carry the cookie and the key. The headers to send.
export async function openSession(startUrl) {
  const entry = await fetch(startUrl, { redirect: 'manual' });
  const cookie = (entry.headers.get('set-cookie') || '').split(';')[0];
  const code = (entry.headers.get('location') || '').match(/#handover=([0-9a-f]+)$/)?.[1];
  if (!cookie || !code) throw new Error(`no session opened: HTTP ${entry.status}`);
  const handed = await fetch(new URL(`/page-key?code=${code}`, startUrl), { headers: { Cookie: cookie } });
  if (!handed.ok) throw new Error(`no page key handed over: HTTP ${handed.status}`);
  return { Cookie: cookie, 'X-Vextral-Key': await handed.json() };
}

// The page key as the page holds it, for calls made from inside the page.
export const PAGE_KEY_STORAGE = 'vextral:page-key';

// Registers and signs in a user through the bridge, so the pages open on the dashboard.
async function signInThroughBridge(startUrl, serviceUrl) {
  const origin = new URL(startUrl).origin;
  const session = await openSession(startUrl);
  const call = async (name, args) => {
    const answer = await fetch(`${origin}/ipc/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...session, Origin: origin },
      body: JSON.stringify(args),
    });
    if (!answer.ok) throw new Error(`${name}: ${await answer.text()}`);
    return answer.json();
  };
  const email = 'e2e@example.com';
  await call('auth_send_code', { email, purpose: 'register' });
  const codes = await (await fetch(`${serviceUrl}/__fake/codes?email=${encodeURIComponent(email)}`)).json();
  await call('auth_register', { username: 'e2e-user', email, password: 'e2e-password', verificationCode: codes.at(-1).code });
}

// A start address opens one session, once: a later start of the program hands
// over to the running one and prints a fresh address.
function handedOverAddress(command, env) {
  return new Promise((resolve, reject) => {
    execFile(command, ['--headless'], { env, timeout: 20_000 }, (error, stdout) => {
      const found = stdout.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+/);
      if (found) resolve(found[0]);
      else reject(error ?? new Error(`no address handed over:\n${stdout}`));
    });
  });
}

// Options (program only): `maker`, a fake maker service of the caller's that
// outlives this run; `signIn: false` to open on the sign-in page; `home`, the
// home of an earlier run to start again in; `port`, the port of an earlier run
// (a restart, as the fixed port setting gives); `env`, further settings of the program;
// `binary`, another program to start (an installed one).
export async function startTarget(options = {}) {
  const kind = process.env.VEXTRAL_E2E_TARGET || 'binary';
  const home = options.home ?? fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-'));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: path.join(home, 'run'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const port = options.port ?? (await freePort());
  const env = { ...process.env, ...dirs, ...options.env, VEXTRAL_PORT: String(port) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const ownMaker = kind === 'binary' && !options.maker;
  const maker = kind === 'binary' ? (options.maker ?? (await startFakeMakerService(env, ['--public-config', CONTACT_CONFIG]))) : null;
  if (maker) Object.assign(env, { VEXTRAL_SERVICE_URL: maker.url, VEXTRAL_SIGNING_KEY: TEST_SIGNING_KEY });

  const [command, args] =
    kind === 'binary'
      ? [options.binary || process.env.VEXTRAL_BINARY || path.join(repoRoot, 'build/default/src/vextral'), ['--headless']]
      : [process.execPath, [path.join(here, 'standin-server.mjs')]];
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });

  let output = '';
  let startUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no start address printed:\n${output}`)), 20_000);
    const scan = (chunk) => {
      output += chunk;
      const found = output.match(/http:\/\/(?:127\.0\.0\.1|localhost):\d+\/\?token=[A-Za-z0-9_-]+/);
      if (found) {
        clearTimeout(timer);
        resolve(found[0]);
      }
    };
    child.stdout.on('data', scan);
    child.stderr.on('data', scan);
    child.once('exit', (code) => reject(new Error(`${command} exited with ${code}:\n${output}`)));
  });

  const origin = new URL(startUrl).origin;
  if (maker && options.signIn !== false) {
    await signInThroughBridge(startUrl, maker.url);
    startUrl = await handedOverAddress(command, env);  // the sign-in used the first
  }
  return {
    kind,
    startUrl,
    origin,
    port,
    home,
    dataDir: path.join(dirs.XDG_DATA_HOME, 'vextral'),
    // The program's process (the benchmarks read its memory).
    pid: child.pid,
    // Events can be pushed only through the stand-in.
    canEmit: kind === 'standin',
    // Everything the program printed so far.
    output: () => output,
    exited: () => child.exitCode !== null,
    // `keepHome` leaves the folders for a next start.
    async stop({ keepHome = false } = {}) {
      if (ownMaker) await maker.stop();
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      if (!keepHome) fs.rmSync(home, { recursive: true, force: true });
    },
  };
}
