// A signed-in page of the program in headless mode on a seeded fake drive,
// with the seed's first account added through the cookie form and chosen in
// the title bar.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { addAccountByCookie, startFakeDrive } from './fakeDrive.mjs';

export async function startDriveSession({ seed, driveArgs = [], permissions = [] }) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-drive-'));
  fs.writeFileSync(path.join(scratch, 'seed.json'), JSON.stringify(seed));
  const drive = await startFakeDrive(['--seed', path.join(scratch, 'seed.json'), ...driveArgs]);
  const target = await startTarget({ env: { VEXTRAL_DRIVE_ORIGIN: drive.origin } });
  const browser = await launchBrowser();
  if (permissions.length > 0) await browser.context.grantPermissions(permissions, { origin: target.origin });
  const page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(target.startUrl);
  await page.locator('[data-page="account-management"]').getByRole('heading', { name: '百度网盘账户' }).waitFor();
  const [account] = seed.accounts;
  await addAccountByCookie(page, `BDUSS=${account.bduss}; STOKEN=${account.stoken}`);
  await page.getByTestId('account-selector').getByText(account.username).waitFor();
  return {
    drive,
    target,
    page,
    // A command of the program, called from the page with its session.
    call: (name, args) =>
      page.evaluate(async ([name, args]) => {
        const answer = await fetch(`/ipc/${name}`, {
          method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(args),
        });
        if (!answer.ok) throw new Error(`${name}: ${await answer.text()}`);
        return answer.json();
      }, [name, args]),
    async stop() {
      await browser.close();
      await target.stop();
      drive.stop();
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}
