// Starts what the browser tests talk to, in a temporary home: the built program
// in headless mode (VEXTRAL_E2E_TARGET=binary, the default; VEXTRAL_BINARY=path)
// or the stand-in bridge (VEXTRAL_E2E_TARGET=standin), which can also push
// events. Both print the start address with its token on standard output.
import { spawn } from 'node:child_process';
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

export async function startTarget() {
  const kind = process.env.VEXTRAL_E2E_TARGET || 'binary';
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-'));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: path.join(home, 'run'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const port = await freePort();
  const env = { ...process.env, ...dirs, VEXTRAL_PORT: String(port) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;

  const [command, args] =
    kind === 'binary'
      ? [process.env.VEXTRAL_BINARY || path.join(repoRoot, 'build/default/src/vextral'), ['--headless']]
      : [process.execPath, [path.join(here, 'standin-server.mjs')]];
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });

  let output = '';
  const startUrl = await new Promise((resolve, reject) => {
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
  return {
    kind,
    startUrl,
    origin,
    home,
    dataDir: path.join(dirs.XDG_DATA_HOME, 'vextral'),
    // Events can be pushed only through the stand-in.
    canEmit: kind === 'standin',
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}
