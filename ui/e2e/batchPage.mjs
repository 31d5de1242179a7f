// The batch page as the browser tests drive it: a program in headless mode
// with a fake drive seeded for the test, its accounts added by cookie and a
// fast pacing table in its data folder, and the steps the tests share.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';
import { addAccountByCookie, FAST_PACING, homeWithFastPacing, startFakeDrive } from './fakeDrive.mjs';

// Starts the fake drive with `seed` and the program, signs in the seed's
// accounts named in `signIn` (its first one by default) and opens the batch
// page. `driveArgs`: further flags of the fake; `clipboard`: the page may read
// and write the clipboard.
export async function openBatchPage({ seed, pacing = FAST_PACING, driveArgs = [], signIn, clipboard = false }) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-batch-'));
  fs.writeFileSync(path.join(scratch, 'seed.json'), JSON.stringify(seed));
  const drive = await startFakeDrive(['--seed', path.join(scratch, 'seed.json'), ...driveArgs]);
  const target = await startTarget({ home: homeWithFastPacing(pacing), env: { VEXTRAL_DRIVE_ORIGIN: drive.origin } });
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  const accounts = signIn ? seed.accounts.filter((a) => signIn.includes(a.username)) : [seed.accounts[0]];
  await page.goto(target.startUrl);
  if (clipboard) {
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
  }
  await page.locator('[data-page="account-management"]').getByRole('heading', { name: '百度网盘账户' }).waitFor();
  for (const account of accounts) {
    await addAccountByCookie(page, `BDUSS=${account.bduss}; STOKEN=${account.stoken}`);
    await page.locator('[data-account-uk]').filter({ hasText: account.username }).getByText('已登录').waitFor();
  }
  const names = new RegExp(accounts.map((a) => a.username).join('|'));
  await page.getByTestId('account-selector').getByText(names).first().waitFor();
  await page.locator('[data-nav="batch-operations"]').click();
  const steps = batchSteps(page, accounts[0]);
  await steps.batchPage().getByRole('tab', { name: '批量复制' }).waitFor();
  return {
    page,
    drive,
    ...steps,
    async close() {
      await browser.close();
      await target.stop();
      drive.stop();
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}

function batchSteps(page, account) {
  const batchPage = () => page.locator('[data-page="batch-operations"]');
  const tabBody = () => batchPage().locator('.batch-tab-body:not([hidden])');
  const toast = (text) => page.locator('.ant-message-notice').getByText(text).first();
  const notice = (title) => page.locator('.ant-notification-notice').filter({ hasText: title }).first();
  const openDrawer = (title) =>
    page.locator('.ant-drawer-open').filter({ has: page.locator('.ant-drawer-title', { hasText: title }) });

  // A command of the program, called from the page with its session.
  const invoke = (name, args) =>
    page.evaluate(async ([name, args]) => {
      const answer = await fetch(`/ipc/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(args) });
      if (!answer.ok) throw new Error(`${name}: ${await answer.text()}`);
      return answer.json();
    }, [name, args]);

  // The names in `dir` of the signed-in account's drive, or of the account with the given cookies.
  const namesIn = async (dir, [bduss, stoken] = [account.bduss, account.stoken]) =>
    (await invoke('list_files', { bduss, stoken, dir })).list.map((entry) => entry.server_filename).sort();

  // Waits until the newest task in the history is of `operation` and has ended with `status`.
  async function newestTaskEnds(operation, status) {
    for (let tries = 0; tries < 200; tries++) {
      const [row] = await invoke('get_batch_history', { limit: 1 });
      if (row?.operation_type === operation && row.status !== 'running') {
        assert.equal(row.status, status);
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.fail(`no ${operation} task ended`);
  }

  async function openTab(label) {
    await batchPage().getByRole('tab', { name: label }).click();
    await batchPage().getByRole('tab', { name: label, selected: true }).waitFor();
  }

  // Picks entries in the open picker: `folders` are opened one after another from
  // the root, then every row named in `names` is ticked.
  async function pick(title, folders, names) {
    const modal = page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: title }) });
    const row = (name) => modal.locator('.ant-table-row').filter({ has: page.getByText(name, { exact: true }) });
    for (const folder of folders) {
      await row(folder).locator('a', { hasText: folder }).click();
      await modal.locator('.ant-breadcrumb').getByText(folder).waitFor();
    }
    // The mark column: a click on a folder's name would open it instead.
    for (const name of names) {
      await row(name).locator('.ant-checkbox, .ant-radio').click();
      await row(name).locator('.ant-checkbox-checked, .ant-radio-checked').waitFor();
    }
    await modal.getByRole('button', { name: /^确\s?定$/ }).click();
    await modal.waitFor({ state: 'hidden' });
  }

  // The page around a drawer can still shift after it opened (on a loaded
  // machine, after the frames the browser driver waits for), and a click then
  // lands beside the moving button: one that closed nothing is made again.
  async function closeDrawer(title) {
    for (let attempt = 1; ; attempt++) {
      await openDrawer(title).locator('.ant-drawer-close').click();
      try {
        return await openDrawer(title).waitFor({ state: 'hidden', timeout: 3000 });
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  }

  // The tab's history detail for its one task, which ended with `statusLabel`.
  async function historyDetail(statusLabel) {
    await tabBody().getByRole('button', { name: '历史' }).click();
    const drawer = openDrawer('执行历史');
    await drawer.locator('.batch-history-card').first().waitFor();
    const cards = drawer.locator('.batch-history-card');
    assert.equal(await cards.count(), 1, 'one task of this operation in the history');
    await cards.first().locator('.ant-tag', { hasText: statusLabel }).waitFor();
    await cards.first().click();
    const detail = openDrawer('执行详情');
    await detail.locator('h4', { hasText: /^执行日志 \([1-9]\d*\)$/ }).waitFor();
    return detail;
  }

  return {
    batchPage, tabBody, toast, notice, openDrawer, invoke, namesIn, newestTaskEnds, openTab, pick, closeDrawer,
    historyDetail,
  };
}
