// The directory picker over a folder of many sub-folders: the folder opened in
// the picker's listing, and expanded in its tree (which reads every page of the
// folder to find them all), each against the same step over a folder of a
// hundredth the size; and how many of the folder's nodes the tree draws.
import { openBatchPage } from '../batchPage.mjs';
import { reportFigure, reportRatio } from '../../bench/figure.mjs';
import { median } from './measure.mjs';

const SAMPLES = 3;
const BIG = '大目录';
const SMALL = '小目录';
// Nodes a tree that draws only the nodes in view puts in the page: a view and a few around it.
const DRAWN_NODES_LIMIT = 100;

const subFolders = (folder, count) => Array.from({ length: count },
  (_, i) => ({ path: `/${folder}/目录${String(i + 1).padStart(5, '0')}/说明.txt`, size: 1 }));

// In the page: clicks the name of `folder` in the open picker's listing and
// waits for the frame that shows the folder's first rows in the listing.
const openInListing = ([folder]) => new Promise((resolve) => {
  const picker = document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .directory-picker');
  const link = [...picker.querySelectorAll('.directory-picker-main .ant-table-row a')].find((a) => a.textContent === folder);
  const start = performance.now();
  link.click();
  const check = () => {
    const crumbs = picker.querySelector('.ant-breadcrumb')?.textContent ?? '';
    const rows = [...picker.querySelectorAll('.directory-picker-main .ant-table-row .directory-picker-name')];
    if (crumbs.endsWith(folder) && rows.some((row) => row.textContent.includes('目录'))) resolve(performance.now() - start);
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
});

// In the page: expands `folder` in the picker's tree and waits for the frame
// that shows its sub-folders, the folder no longer loading; answers the
// milliseconds and the tree's nodes in the page.
const expandInTree = ([folder]) => new Promise((resolve) => {
  const tree = document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .directory-picker-tree');
  const node = [...tree.querySelectorAll('.ant-tree-treenode')].find((n) => n.querySelector('.ant-tree-title')?.textContent === folder);
  const start = performance.now();
  node.querySelector('.ant-tree-switcher').click();
  // The folder is open and the node drawn after it is one of its sub-folders (the drive lists the newest first).
  const check = () => {
    const nodes = [...tree.querySelectorAll('.ant-tree-treenode')];
    const at = nodes.findIndex((n) => n.querySelector('.ant-tree-title')?.textContent === folder);
    const open = nodes[at]?.classList.contains('ant-tree-treenode-switcher-open');
    const child = nodes[at + 1]?.querySelector('.ant-tree-title')?.textContent.startsWith('目录');
    if (open && child && !tree.querySelector('.ant-tree-switcher-loading-icon')) {
      resolve({ ms: performance.now() - start, drawn: nodes.length });
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
});

export async function pickerFigures({ short }) {
  // The short mode keeps the whole benchmark run within its time: the tree reads the large folder page by page.
  const big = short ? 5_000 : 20_000;
  const small = big / 100;
  const pages = (count) => Math.ceil(count / 100);
  const seed = {
    accounts: [{
      bduss: 'BDUSSP', stoken: 'STOKENP', uk: 4004, username: 'pia', bdstoken: 'BDSTOKENP',
      files: [...subFolders(SMALL, small), ...subFolders(BIG, big)],
    }],
  };
  const session = await openBatchPage({ seed });
  try {
    const { page, openTab, tabBody } = session;
    page.setDefaultTimeout(short ? 120_000 : 600_000);
    await openTab('批量重命名');
    const picker = page.locator('.ant-modal').filter({ visible: true, has: page.locator('.ant-modal-title', { hasText: '选择文件' }) });
    const times = { [BIG]: { listing: [], tree: [] }, [SMALL]: { listing: [], tree: [] } };
    let drawn = 0;
    for (let i = 0; i < SAMPLES; i++) {
      // A new picker each time: its tree reads a folder once, when first expanded.
      await tabBody().getByRole('button', { name: '选择文件/文件夹' }).click();
      await picker.locator('.directory-picker-main .ant-table-row a', { hasText: BIG }).waitFor();
      // The small folder first: the large one, once open, holds every node below it out of view.
      for (const folder of [SMALL, BIG]) {
        await picker.locator('.directory-picker-tree .ant-tree-title', { hasText: folder }).waitFor();
        const expanded = await page.evaluate(expandInTree, [folder]);
        times[folder].tree.push(expanded.ms);
        if (folder === BIG) drawn = Math.max(drawn, expanded.drawn);
        times[folder].listing.push(await page.evaluate(openInListing, [folder]));
        await picker.locator('.ant-breadcrumb a', { hasText: '全部文件' }).click();
        await picker.locator('.directory-picker-main .ant-table-row a', { hasText: BIG }).waitFor();
      }
      await picker.getByRole('button', { name: /^取\s?消$/ }).click();
      await picker.waitFor({ state: 'hidden' });
    }
    const ms = (xs) => `${median(xs).toFixed(0)} ms`;
    console.log(`directory picker: folders of ${big} and ${small} sub-folders, ${SAMPLES} samples each`);
    console.log(`opened in the listing: ${ms(times[BIG].listing)} vs ${ms(times[SMALL].listing)}; `
      + `expanded in the tree: ${ms(times[BIG].tree)} vs ${ms(times[SMALL].tree)} (the tree reads ${pages(big)} pages of the drive vs ${pages(small)}); `
      + `${drawn} tree nodes in the page`);
    reportRatio(`directory picker opens a folder of ${big} entries vs ${small}`,
      median(times[BIG].listing) / median(times[SMALL].listing), 1.5);
    reportFigure(`directory picker tree nodes drawn with a folder of ${big} sub-folders expanded`, `<= ${DRAWN_NODES_LIMIT}`,
      String(drawn), drawn <= DRAWN_NODES_LIMIT);
    console.log(`directory picker expands a folder of ${big} sub-folders in its tree: ${(median(times[BIG].tree) / median(times[SMALL].tree)).toFixed(2)}x the folder of ${small}`);
  } finally {
    await session.close();
  }
}
