// Serves `virtual:first-screen-kit.css`: the kit's styles of the first screen,
// generated at build time (renderKitStyles.mjs) so the first frame does not
// wait for the kit to generate them in the page.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const MODULE_ID = 'virtual:first-screen-kit.css';

export function firstScreenKitStyles(): Plugin {
  const script = fileURLToPath(new URL('./renderKitStyles.mjs', import.meta.url));
  const output = fileURLToPath(new URL('../node_modules/.cache/first-screen-kit.css', import.meta.url));
  return {
    name: 'first-screen-kit-styles',
    buildStart() {
      // Its own process: the kit names its classes for production only when it loads under NODE_ENV=production.
      execFileSync(process.execPath, [script, output], { env: { ...process.env, NODE_ENV: 'production' }, stdio: 'inherit' });
    },
    resolveId(id) {
      return id === MODULE_ID ? output : null;
    },
  };
}
