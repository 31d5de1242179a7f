// Debian's Chromium, driven by playwright-core, kept off the network.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const LAUNCH = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

// What every page of the tests is shown in.
export const PAGE_OPTIONS = { viewport: { width: 1280, height: 800 }, locale: 'zh-CN' };

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-chromium-'));
  const context = await chromium.launchPersistentContext(profile, { ...LAUNCH, ...PAGE_OPTIONS });
  return {
    context,
    profile,
    // Ends the browser, which writes out what it keeps; the profile stays until close().
    async quit() {
      await context.close();
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A browser without a profile of its own: each of its contexts starts with no
// cache, no storage and no cookies, as at the first start after an install.
export async function launchBrowserForFreshContexts() {
  const browser = await chromium.launch(LAUNCH);
  return {
    newContext: () => browser.newContext(PAGE_OPTIONS),
    startTracing: (page, options) => browser.startTracing(page, options),
    stopTracing: () => browser.stopTracing(),
    close: () => browser.close(),
  };
}
