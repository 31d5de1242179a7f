// The first screen, made at build time: the markup of the sign-in page and of
// the dashboard's frame, and the kit's styles of both (src/firstScreen/prerender.tsx,
// built for Node and run in a process of its own), served to the entry as
// `virtual:first-screen-markup` and `virtual:first-screen-kit.css`.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { build, type Plugin, type Rollup } from 'vite';

const MARKUP_ID = 'virtual:first-screen-markup';
const KIT_CSS_ID = 'virtual:first-screen-kit.css';
const INTERFACE_MODULE = '/src/app/mountInterface.tsx';

// The interface's chunk and the chunks it imports that the entry does not.
function interfaceChunks(bundle: Rollup.OutputBundle): Rollup.OutputChunk[] {
  const chunks = Object.values(bundle).filter((c): c is Rollup.OutputChunk => c.type === 'chunk');
  const byFile = new Map(chunks.map((c) => [c.fileName, c]));
  const main = chunks.find((c) => c.facadeModuleId?.endsWith(INTERFACE_MODULE));
  if (!main) throw new Error(`no chunk of ${INTERFACE_MODULE}`);
  const entryImports = new Set(chunks.filter((c) => c.isEntry).flatMap((c) => [c.fileName, ...c.imports]));
  const found = new Map<string, Rollup.OutputChunk>();
  const visit = (chunk: Rollup.OutputChunk) => {
    if (found.has(chunk.fileName) || entryImports.has(chunk.fileName)) return;
    found.set(chunk.fileName, chunk);
    chunk.imports.forEach((file) => visit(byFile.get(file)!));
  };
  visit(main);
  return [...found.values()];
}

export function firstScreen(): Plugin {
  const root = fileURLToPath(new URL('..', import.meta.url));
  const work = path.join(root, 'node_modules/.cache/first-screen');
  const kitCss = path.join(work, 'first-screen-kit.css');
  let markup = '';
  return {
    name: 'first-screen',
    apply: 'build',
    async buildStart() {
      await build({
        configFile: false,
        root,
        logLevel: 'warn',
        plugins: [react()],
        ssr: { noExternal: true },
        build: { ssr: 'src/firstScreen/prerender.tsx', outDir: path.join(work, 'render'), emptyOutDir: true },
      });
      const rendered = path.join(work, 'rendered.json');
      // Its own process: the kit names its classes for production only when it loads under NODE_ENV=production.
      execFileSync(process.execPath, [path.join(work, 'render/prerender.js'), rendered], {
        env: { ...process.env, NODE_ENV: 'production' },
        stdio: 'inherit',
      });
      const made = JSON.parse(fs.readFileSync(rendered, 'utf8'));
      fs.writeFileSync(kitCss, made.kitCss);
      markup = `export default ${JSON.stringify(made.markup)};`;
    },
    resolveId(id) {
      if (id === MARKUP_ID) return `\0${MARKUP_ID}`;
      return id === KIT_CSS_ID ? kitCss : null;
    },
    load(id) {
      return id === `\0${MARKUP_ID}` ? markup : null;
    },
    // Styles that came with the interface's code would be missing from the screen drawn before it.
    generateBundle(_, bundle) {
      for (const chunk of interfaceChunks(bundle)) {
        const css = [...(chunk.viteMetadata?.importedCss ?? [])];
        if (css.length) this.error(`${chunk.fileName} brings styles of its own (${css.join(', ')}): import them in src/main.ts`);
      }
    },
  };
}
