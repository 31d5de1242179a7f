// The page document names the interface's whole chain of chunks and its
// styles, and not what the entry itself names or what only later pages import.
import { describe, expect, it } from 'vitest';
import type { HtmlTagDescriptor, IndexHtmlTransformContext, Rolldown } from 'vite';
import { preloadInterface } from './preloadInterface';

const chunk = (fileName: string, imports: string[], { facade = null as string | null, css = [] as string[] } = {}) =>
  ({ type: 'chunk', fileName, imports, facadeModuleId: facade, viteMetadata: { importedCss: new Set(css), importedAssets: new Set() } }) as unknown as Rolldown.OutputChunk;

function tagsFor(bundle: Record<string, Rolldown.OutputChunk>, entry: Rolldown.OutputChunk): HtmlTagDescriptor[] {
  const hook = preloadInterface('src/app/mountInterface.tsx').transformIndexHtml as { handler: (html: string, ctx: IndexHtmlTransformContext) => HtmlTagDescriptor[] };
  return hook.handler('', { path: '/index.html', filename: 'index.html', bundle, chunk: entry });
}

describe('preloadInterface', () => {
  it('preloads the interface and every chunk it imports, however deep, and its styles', () => {
    const entry = chunk('assets/index.js', ['assets/window.js'], { facade: '/ui/src/main.ts' });
    const chunks = [
      entry,
      chunk('assets/window.js', []),
      chunk('assets/mountInterface.js', ['assets/react.js', 'assets/modal.js', 'assets/window.js'], { facade: '/ui/src/app/mountInterface.tsx', css: ['assets/mountInterface.css'] }),
      chunk('assets/react.js', []),
      chunk('assets/modal.js', ['assets/react.js', 'assets/runtime.js']),
      chunk('assets/runtime.js', []),
      chunk('assets/FilesPage.js', ['assets/react.js', 'assets/table.js'], { facade: '/ui/src/pages/files/FilesPage.tsx', css: ['assets/FilesPage.css'] }),
      chunk('assets/table.js', []),
    ];
    const tags = tagsFor(Object.fromEntries(chunks.map((c) => [c.fileName, c])), entry);
    const named = (rel: string) => tags.filter((tag) => tag.attrs?.rel === rel).map((tag) => tag.attrs?.href).sort();
    expect(named('modulepreload')).toEqual(['/assets/modal.js', '/assets/mountInterface.js', '/assets/react.js', '/assets/runtime.js']);
    expect(named('preload')).toEqual(['/assets/mountInterface.css']);
    expect(tags.every((tag) => tag.injectTo === 'head')).toBe(true);
  });

  it('fails the build when no chunk holds the interface', () => {
    const entry = chunk('assets/index.js', [], { facade: '/ui/src/main.ts' });
    expect(() => tagsFor({ [entry.fileName]: entry }, entry)).toThrow('no chunk holds src/app/mountInterface.tsx');
  });
});
