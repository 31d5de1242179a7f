// The sign-in page's own document, `signin.html`: index.html with the sign-in
// page of a signed-out start drawn in it (src/app/drawSignIn.tsx, built for
// Node and run in a process of its own) and the interface's styles it is drawn
// with. The program sends it in place of index.html when no session is held;
// the user can type from its first paint, and the interface, once loaded, takes
// the drawn page over (hydrates it) instead of drawing the page again.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { build, type Plugin, type Rollup } from 'vite';
// The mark the interface's start reads on the document's root element.
import { SIGN_IN_DRAWN_MARK } from '../src/app/startAnswers';

const INTERFACE_MODULE = '/src/app/mountInterface.tsx';

// The styles of the interface's chunk and of the chunks it imports that the entry does not.
function interfaceStyles(bundle: Rollup.OutputBundle): string[] {
  const chunks = Object.values(bundle).filter((c): c is Rollup.OutputChunk => c.type === 'chunk');
  const byFile = new Map(chunks.map((c) => [c.fileName, c]));
  const main = chunks.find((c) => c.facadeModuleId?.endsWith(INTERFACE_MODULE));
  if (!main) throw new Error(`no chunk of ${INTERFACE_MODULE}`);
  const styles = new Set<string>();
  const seen = new Set<string>();
  const visit = (chunk: Rollup.OutputChunk) => {
    if (seen.has(chunk.fileName)) return;
    seen.add(chunk.fileName);
    chunk.viteMetadata?.importedCss.forEach((file) => styles.add(file));
    chunk.imports.forEach((file) => visit(byFile.get(file)!));
  };
  visit(main);
  return [...styles];
}

// Styles in a build for Node are left out; the kit's build-time sheets too.
function noStyles(): Plugin {
  return {
    name: 'no-styles',
    resolveId: (id) => (id.startsWith('virtual:') && id.endsWith('.css') ? `\0empty.css` : null),
    load: (id) => (id === '\0empty.css' ? '' : null),
  };
}

export function withSignInPage(indexHtml: string, markup: string, styles: string[]): string {
  const links = styles.map((file) => `<link rel="stylesheet" crossorigin href="/${file}">`).join('\n    ');
  const root = /<div id="root">[\s\S]*?<\/div><\/div><\/div>/;
  if (!root.test(indexHtml)) throw new Error('index.html has no loading screen in #root to draw the sign-in page in place of');
  return indexHtml
    .replace(/<html([^>]*)>/, `<html$1 data-start="${SIGN_IN_DRAWN_MARK}">`)
    .replace('</head>', `  ${links}\n  </head>`)
    .replace(root, () => `<div id="root">${markup}</div>`);
}

export function signInPage(): Plugin {
  const root = fileURLToPath(new URL('..', import.meta.url));
  const work = path.join(root, 'node_modules/.cache/sign-in-page');
  let markup = '';
  return {
    name: 'sign-in-page',
    apply: 'build',
    async buildStart() {
      await build({
        configFile: false,
        root,
        logLevel: 'warn',
        plugins: [react(), noStyles()],
        ssr: { noExternal: true },
        build: { ssr: 'src/app/drawSignIn.tsx', outDir: path.join(work, 'render'), emptyOutDir: true },
      });
      const drawn = path.join(work, 'sign-in.html');
      // Its own process, under NODE_ENV=production, as the page's React runs.
      execFileSync(process.execPath, [path.join(work, 'render/drawSignIn.js'), drawn],
        { env: { ...process.env, NODE_ENV: 'production' }, stdio: 'inherit' });
      markup = fs.readFileSync(drawn, 'utf8');
    },
    // After the bundler's own, which writes index.html.
    generateBundle: {
      order: 'post',
      handler(_, bundle) {
        const index = bundle['index.html'];
        if (index?.type !== 'asset') this.error('no index.html in the build');
        const css = interfaceStyles(bundle);
        const source = withSignInPage(String(index.source), markup, css);
        this.emitFile({ type: 'asset', fileName: 'signin.html', source });
      },
    },
  };
}
