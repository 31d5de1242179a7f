// Names in the page document what the entry imports at once (the interface's
// code, the chunks it imports, and its styles), so that the browser fetches
// them while the entry itself loads and runs instead of only once the entry
// asks. Preloads only: nothing of them is applied or run before the entry
// imports them, so the loading screen's first paint waits for none of them.
import type { HtmlTagDescriptor, Plugin, Rolldown } from 'vite';

type Chunk = Rolldown.OutputChunk;

// The chunk of `module` and every chunk it imports, directly or not.
function chunksOf(bundle: Rolldown.OutputBundle, module: string): Chunk[] {
  const chunks = Object.values(bundle).filter((item): item is Chunk => item.type === 'chunk');
  const root = chunks.find((chunk) => chunk.facadeModuleId?.endsWith(module));
  if (!root) throw new Error(`no chunk holds ${module}`);
  const found = new Map<string, Chunk>();
  const visit = (chunk: Chunk) => {
    if (found.has(chunk.fileName)) return;
    found.set(chunk.fileName, chunk);
    for (const name of chunk.imports) visit(bundle[name] as Chunk);
  };
  visit(root);
  return [...found.values()];
}

// `module`: the interface's module, as its path ends (e.g. 'src/app/mountInterface.tsx').
export function preloadInterface(module: string): Plugin {
  return {
    name: 'preload-interface',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle, chunk: entry }) {
        if (!bundle) return [];
        // The entry's own imports the page document names already.
        const named = new Set([entry?.fileName, ...(entry?.imports ?? [])]);
        const chunks = chunksOf(bundle, module).filter((chunk) => !named.has(chunk.fileName));
        const styles = new Set(chunks.flatMap((chunk) => [...(chunk.viteMetadata?.importedCss ?? [])]));
        const link = (attrs: Record<string, string | boolean>): HtmlTagDescriptor => ({ tag: 'link', attrs, injectTo: 'head' });
        return [
          ...chunks.map((chunk) => link({ rel: 'modulepreload', crossorigin: true, href: `/${chunk.fileName}` })),
          ...[...styles].map((file) => link({ rel: 'preload', as: 'style', crossorigin: true, href: `/${file}` })),
        ];
      },
    },
  };
}
