// The fake drive program for the browser tests, and the one way an account of
// it gets into the program: the accounts page's cookie form.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');

// Resolves once the program prints its port; it stops when its standard input closes.
export function startFakeDrive(args) {
  const binary = process.env.VEXTRAL_FAKE_DRIVE || path.join(repoRoot, 'build/default/tests/fake_drive');
  const child = spawn(binary, [...args, '--watch-stdin'], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/port=(\d+)/);
      if (found) {
        resolve({
          child,
          origin: `http://127.0.0.1:${found[1]}`,
          // A new sign-in of an account (BDUSS:STOKEN:UK:NAME:BDSTOKEN): new cookies, its files kept.
          relogin(account) {
            const acknowledged = new Promise((done) => {
              const seen = (chunk) => {
                if (!String(chunk).includes('ok')) return;
                child.stdout.off('data', seen);
                done();
              };
              child.stdout.on('data', seen);
            });
            child.stdin.write(`account ${account}\n`);
            return acknowledged;
          },
          stop() {
            child.stdin.end();
            child.kill('SIGTERM');
          },
        });
      }
    });
    child.once('exit', (code) => reject(new Error(`fake drive exited with ${code}`)));
  });
}

// Opens the add-account dialog on the accounts page and submits `cookie` in its cookie tab.
export async function addAccountByCookie(page, cookie) {
  await page.getByRole('button', { name: '添加账户' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: '添加百度网盘账户' });
  await dialog.getByRole('tab', { name: 'Cookie登录' }).click();
  await dialog.getByPlaceholder('粘贴完整的Cookie字符串（必须包含BDUSS和STOKEN）').fill(cookie);
  // The full-width button under the text; its name is spaced differently as the dialog re-renders.
  await dialog.locator('.ant-tabs-tabpane-active button.ant-btn-block').click();
  return dialog;
}

// One item per request, status queries every 100 ms, no pacing to speak of.
export const FAST_PACING = `[batch_operations]
batch_size = 1
request_interval = 0
polling_interval = 100

[api_rate_limit.default]
rate = 1000.0
capacity = 1000.0
concurrency = 4

[api_rate_limit.paths]
`;

// A new home for the program whose data folder holds `pacing` (the fast table
// by default), so runs take seconds.
export function homeWithFastPacing(pacing = FAST_PACING) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-'));
  const dataDir = path.join(home, 'data', 'vextral');
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(dataDir, 'batch_config.toml'), pacing);
  return home;
}
