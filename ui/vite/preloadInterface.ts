// Has the page document ask for the interface's code beside the entry, not
// once the entry has run and imported it: the chunks the entry imports at once
// (the first screen and React, with their styles), as module preloads, which
// are fetched and compiled but not run, so the loading screen's first paint
// does not wait for them.
import type { Plugin } from 'vite';

// The entry's import of the interface, by the name of the module it loads.
const INTERFACE_MODULE = /\/src\/app\/mountInterface\.tsx$/;

interface ChunkLike {
  type: 'chunk';
  facadeModuleId?: string | null;
  imports: string[];
  viteMetadata?: { importedCss: Set<string> };
}

export function preloadInterface(): Plugin {
  return {
    name: 'preload-interface',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        if (!bundle) return html;
        const chunks = Object.entries(bundle).filter(([, output]) => output.type === 'chunk') as [string, ChunkLike][];
        const found = chunks.find(([, chunk]) => INTERFACE_MODULE.test(chunk.facadeModuleId ?? ''));
        if (!found) throw new Error('no chunk holds the interface (src/app/mountInterface.tsx)');
        const scripts = new Set<string>();
        const styles = new Set<string>();
        const visit = (file: string) => {
          if (scripts.has(file) || html.includes(`/${file}"`)) return;
          scripts.add(file);
          const chunk = bundle[file] as ChunkLike;
          chunk.viteMetadata?.importedCss.forEach((css) => styles.add(css));
          chunk.imports.forEach(visit);
        };
        visit(found[0]);
        return [
          ...[...scripts].map((file) => ({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${file}` }, injectTo: 'head' as const })),
          ...[...styles].map((file) => ({ tag: 'link', attrs: { rel: 'preload', as: 'style', crossorigin: true, href: `/${file}` }, injectTo: 'head' as const })),
        ];
      },
    },
  };
}
