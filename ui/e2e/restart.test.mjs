// A tab left open while the program restarts: it says in Chinese that it lost
// the program and which address to open, instead of empty lists and refused
// sign-ins; the newly printed address opens a working page again.
import { after, before, test } from 'node:test';
import { startFakeMakerService, startTarget } from './target.mjs';
import { launchBrowser } from './browser.mjs';

const programOnly = (process.env.VEXTRAL_E2E_TARGET || 'binary') !== 'binary';

let maker;
let browser;
let first;
let second;

before(async () => {
  if (programOnly) return;
  maker = await startFakeMakerService(process.env);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await first?.stop();
  await second?.stop();
  await maker?.stop();
});

test('a tab open across a restart says so and names the new address', { skip: programOnly && 'needs the program' }, async () => {
  first = await startTarget({ maker });
  const page = await browser.context.newPage();
  page.setDefaultTimeout(20_000);
  await page.goto(first.startUrl);
  await page.locator('[data-page="account-management"]').getByRole('heading', { name: '百度网盘账户' }).waitFor();

  // Stopped: the tab says it cannot reach the program.
  await first.stop({ keepHome: true });
  await page.getByTestId('backend-unreachable').getByText('无法连接 Vextral').waitFor();
  // The banner pushes the window's content down instead of covering the title bar.
  const banner = await page.getByTestId('backend-unreachable').boundingBox();
  const titleBar = await page.locator('.title-bar').boundingBox();
  if (titleBar.y < banner.y + banner.height - 1) throw new Error(`title bar at ${titleBar.y} under a banner to ${banner.y + banner.height}`);

  // Started again on the same port, as the fixed port setting does: the old
  // session is refused, and the tab says why without the user doing anything.
  second = await startTarget({ maker, home: first.home, port: first.port, signIn: false });
  const lost = page.locator('.ant-modal').filter({ hasText: '此页面已与 Vextral 断开' });
  await lost.getByText('请打开终端中新打印的启动地址').waitFor({ timeout: 30_000 });

  // A reload brings the sign-in page back under the same notice, not a bare "拒绝访问".
  await page.reload();
  await lost.waitFor();
  const { message } = await page.evaluate(async () => {
    const answer = await fetch('/ipc/auth_check', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: '{}' });
    return { message: `${answer.status}` };
  });
  if (message !== '401') throw new Error(`the old session answered ${message}`);

  // The new address works.
  await page.goto(second.startUrl);
  await page.locator('.login-card, .sidebar').first().waitFor();
  await page.waitForTimeout(500);
  if (await lost.isVisible()) throw new Error('the notice stayed after the new address was opened');
  await page.close();
});
