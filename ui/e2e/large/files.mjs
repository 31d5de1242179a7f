// The files page at a power user's size: a folder of many entries read to its
// end with 加载更多, the heap each loaded row costs, and selecting all of them.
import { startDriveSession } from '../driveSession.mjs';
import { reportFigure, reportRatio } from '../../bench/figure.mjs';
import { median, usedHeap } from './measure.mjs';

const PAGE = 100;
const SAMPLES = 3;

// Clicks 加载更多 and waits for the frame after its page is in the table (the
// button no longer loading); answers the milliseconds, or null without a button.
const clickLoadMore = () => new Promise((resolve) => {
  const button = () => [...document.querySelectorAll('.file-list button')].find((b) => b.textContent.includes('加载更多'));
  const start = performance.now();
  const first = button();
  if (!first) { resolve(null); return; }
  // A page that comes within one frame would never be seen loading by the
  // frame checks alone: the class changes are watched from the click on.
  let sawLoading = false;
  const loading = (value) => (value ?? '').includes('ant-btn-loading');
  const observer = new MutationObserver((records) => {
    if (records.some((r) => loading(r.oldValue) || loading(r.target.getAttribute?.('class')))) sawLoading = true;
  });
  observer.observe(document.querySelector('.file-list'),
    { subtree: true, attributes: true, attributeFilter: ['class'], attributeOldValue: true });
  first.click();
  const done = (ms) => { observer.disconnect(); resolve(ms); };
  const check = () => {
    const now = button();
    if (now?.classList.contains('ant-btn-loading')) sawLoading = true;
    if (sawLoading && !now?.classList.contains('ant-btn-loading')) done(performance.now() - start);
    else if (!sawLoading && !now) done(performance.now() - start);
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
});

// Ticks the header's box and waits for the frame whose toolbar counts the selection.
const selectAll = (count) => new Promise((resolve) => {
  const start = performance.now();
  document.querySelector('.file-list .ant-table-thead .ant-checkbox-input').click();
  const check = () => {
    const copy = [...document.querySelectorAll('.file-toolbar button')].find((b) => b.textContent.includes(`复制 (${count})`));
    if (copy) resolve(performance.now() - start);
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
});

export async function filesPageFigures({ short }) {
  const entries = short ? 5_000 : 20_000;
  const seed = {
    accounts: [{
      bduss: 'BDUSSL', stoken: 'STOKENL', uk: 4001, username: 'erin', bdstoken: 'BDSTOKENL',
      files: Array.from({ length: entries }, (_, i) => ({ path: `/大目录/文件${String(i + 1).padStart(5, '0')}.txt`, size: 1024 + i })),
    }],
  };
  const session = await startDriveSession({ seed });
  try {
    const { page } = session;
    page.setDefaultTimeout(120_000);
    const cdp = await page.context().newCDPSession(page);
    await page.locator('[data-nav="file-management"]').click();
    const listing = page.locator('[data-page="file-management"] .file-list');
    await listing.locator('.file-name', { hasText: '大目录' }).click();
    await listing.getByRole('button', { name: '加载更多' }).waitFor();
    const heapAtFirstPage = await usedHeap(cdp);

    const clicks = [];
    for (;;) {
      const ms = await page.evaluate(clickLoadMore);
      if (ms === null) break;
      clicks.push(ms);
    }
    const loaded = PAGE * (clicks.length + 1);
    const heapAtEnd = await usedHeap(cdp);
    const firstClicks = median(clicks.slice(0, SAMPLES));
    const lastClicks = median(clicks.slice(-SAMPLES - 1, -1));
    const selectMs = await page.evaluate(selectAll, entries);
    const perRowKb = (heapAtEnd - heapAtFirstPage) / (entries - PAGE) / 1024;

    console.log(`files page: a folder of ${entries} entries, ${clicks.length} clicks of 加载更多 (${loaded} rows asked for)`);
    console.log(`加载更多: first ${SAMPLES} clicks median ${firstClicks.toFixed(0)} ms, last full pages median ${lastClicks.toFixed(0)} ms`);
    console.log(`heap: ${(heapAtFirstPage / 1048576).toFixed(1)} MiB at ${PAGE} rows, ${(heapAtEnd / 1048576).toFixed(1)} MiB at ${entries}: ${perRowKb.toFixed(2)} KiB per row`);
    console.log(`select all of ${entries}: ${selectMs.toFixed(0)} ms`);
    reportRatio(`files page 加载更多 at ${entries} rows vs at 100 rows`, lastClicks / firstClicks, 1.5);
    reportFigure('files page heap per loaded row', '<= 20 KB', `${perRowKb.toFixed(2)} KB`, perRowKb <= 20);
    reportRatio(`files page select all of ${entries} rows vs one 加载更多`, selectMs / firstClicks, 2);
  } finally {
    await session.stop();
  }
}
