// Serves the kit's styles generated at build time (renderKitStyles.mjs), so the
// screens' first frames do not wait for the kit to generate them in the page:
// `virtual:first-screen-kit.css` for the first screen, with the map of both
// sheets, and `virtual:signed-in-kit.css` for the signed-in screens.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const SHEETS: Record<string, string> = {
  'virtual:first-screen-kit.css': 'first-screen-kit.css',
  'virtual:signed-in-kit.css': 'signed-in-kit.css',
};

export function firstScreenKitStyles(): Plugin {
  const script = fileURLToPath(new URL('./renderKitStyles.mjs', import.meta.url));
  const output = (name: string) => fileURLToPath(new URL(`../node_modules/.cache/${name}`, import.meta.url));
  return {
    name: 'first-screen-kit-styles',
    buildStart() {
      // Its own process: the kit names its classes for production only when it loads under NODE_ENV=production.
      execFileSync(process.execPath, [script, ...Object.values(SHEETS).map(output)],
        { env: { ...process.env, NODE_ENV: 'production' }, stdio: 'inherit' });
    },
    resolveId(id) {
      return id in SHEETS ? output(SHEETS[id]) : null;
    },
  };
}
