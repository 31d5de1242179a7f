// The two sheets of build-time kit styles: the kit reads one map of cache
// paths, once, so the first sheet must name the second sheet's styles too, and
// the second must hold no map of its own (the kit would never read it).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const MAP_RULE = /\.data-ant-cssinjs-cache-path\{content:"([^"]*)";\}/g;

function renderSheets() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kit-styles-'));
  const [first, signedIn] = ['first.css', 'signed-in.css'].map((name) => path.join(folder, name));
  execFileSync(process.execPath, [fileURLToPath(new URL('./renderKitStyles.mjs', import.meta.url)), first, signedIn],
    { env: { ...process.env, NODE_ENV: 'production' } });
  const sheets = { first: fs.readFileSync(first, 'utf8'), signedIn: fs.readFileSync(signedIn, 'utf8') };
  fs.rmSync(folder, { recursive: true });
  return sheets;
}

const componentsOf = (paths: string) => new Set(paths.split(';').map((entry) => entry.split('|')[1]?.split('-')[0]));

describe('renderKitStyles', () => {
  it('writes one map, in the first sheet, naming the styles of both', { timeout: 60_000 }, () => {
    const { first, signedIn } = renderSheets();
    const maps = [...first.matchAll(MAP_RULE)];
    expect(maps).toHaveLength(1);
    expect(first.endsWith(maps[0][0])).toBe(true);
    expect([...signedIn.matchAll(MAP_RULE)]).toHaveLength(0);

    const named = componentsOf(maps[0][1]);
    for (const component of ['Spin', 'Tooltip', 'Modal', 'Button', 'Card', 'Table', 'Tree']) expect(named).toContain(component);
    // Each style once: what the first sheet holds is not written again in the second.
    const rootRule = (component: string) => new RegExp(`\\)\\.ant-${component}\\{`);
    expect(first).toMatch(rootRule('spin'));
    expect(signedIn).not.toMatch(rootRule('spin'));
    expect(signedIn).toMatch(rootRule('btn'));
    expect(first).not.toMatch(rootRule('btn'));
  });
});
