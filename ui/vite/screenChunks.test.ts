// Which modules go into a screen's file: what its code loads and no earlier
// screen has, where a package's index re-exports much more than is taken.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { screenOfModules, staticClosure, type Graph, type ModuleFacts } from './screenChunks';

const src = fileURLToPath(new URL('../src/', import.meta.url));
const kit = path.join(src, '../node_modules/kit');
const at = (file: string) => (file.startsWith('kit/') ? path.join(kit, file.slice(4)) : path.join(src, file));

// A graph from each module's code; ids as the bundler gives them.
function graphOf(modules: Record<string, { code: string; imports?: string[]; sideEffects?: boolean }>): Graph {
  return (id) => {
    const name = Object.keys(modules).find((key) => at(key) === id);
    if (!name) throw new Error(`no module ${id}`);
    const { code, imports = [], sideEffects = !name.startsWith('kit/') } = modules[name];
    return { code, importedIds: imports.map(at), sideEffects } satisfies ModuleFacts;
  };
}

const KIT = {
  'kit/index.js': {
    code: "export { default as Button } from './button';\nexport { default as Table } from './table';\nexport * from './icons';",
    imports: ['kit/button.js', 'kit/table.js', 'kit/icons/index.js'],
  },
  'kit/button.js': { code: "import { wave } from './wave';\nexport default 1;", imports: ['kit/wave.js'] },
  'kit/wave.js': { code: 'export const wave = 1;' },
  'kit/table.js': { code: 'export default 2;' },
  'kit/icons/index.js': {
    code: "import * as all from './all';\nexport { all as icons };\nexport { default as Plus } from './plus';",
    imports: ['kit/icons/all.js', 'kit/icons/plus.js'],
  },
  'kit/icons/all.js': { code: 'export const every = 1;' },
  'kit/icons/plus.js': { code: 'export default 3;' },
};

const names = (ids: Set<string>) => [...ids].map((id) => path.relative(src, id).replace('../node_modules/', '')).sort();

describe('the modules a screen loads', () => {
  it.each([
    // The icons' index is read for the name, which it does not give: no file of it is taken.
    ['one component of the index', "import { Button } from 'kit';", ['kit/button.js', 'kit/icons/index.js', 'kit/index.js', 'kit/wave.js']],
    ['a name passed on by `export *`', "import { Plus } from 'kit';", ['kit/icons/index.js', 'kit/icons/plus.js', 'kit/index.js']],
    ['a namespace handed on, asked for', "import { icons } from 'kit';", ['kit/icons/all.js', 'kit/icons/index.js', 'kit/index.js']],
    ['the whole index', "import * as kit from 'kit'; use(kit);",
      ['kit/button.js', 'kit/icons/all.js', 'kit/icons/index.js', 'kit/icons/plus.js', 'kit/index.js', 'kit/table.js', 'kit/wave.js']],
  ])('%s', (_, code, loaded) => {
    const graph = graphOf({ ...KIT, 'page.tsx': { code, imports: ['kit/index.js'] } });
    expect(names(staticClosure(graph, [at('page.tsx')]))).toEqual([...loaded, 'page.tsx'].sort());
  });

  it('takes a module with side effects whole, whatever is asked of it', () => {
    const graph = graphOf({
      'page.tsx': { code: "import { a } from './bridge';", imports: ['bridge/index.ts'] },
      'bridge/index.ts': { code: "export { a } from './a';\nexport * from './events';", imports: ['bridge/a.ts', 'bridge/events.ts'] },
      'bridge/a.ts': { code: 'export const a = 1;' },
      'bridge/events.ts': { code: 'listen();' },
    });
    expect(names(staticClosure(graph, [at('page.tsx')]))).toEqual(['bridge/a.ts', 'bridge/events.ts', 'bridge/index.ts', 'page.tsx']);
  });

  it('joins what two imports of one source take', () => {
    const graph = graphOf({
      ...KIT,
      'page.tsx': { code: "import { Button } from 'kit';\nimport { Table } from 'kit';", imports: ['kit/index.js'] },
    });
    expect(names(staticClosure(graph, [at('page.tsx')]))).toContain('kit/table.js');
  });
});

describe('the screens of modules', () => {
  it('leaves what is loaded before them where it is, and gives a shared module to the first screen', () => {
    const graph = graphOf({
      ...KIT,
      'main.ts': { code: "import { Button } from 'kit';\nimport './shared';", imports: ['kit/index.js', 'shared.ts'] },
      'shared.ts': { code: 'export const shared = 1;' },
      'dashboard.tsx': { code: "import { Plus } from 'kit';\nimport './both';", imports: ['kit/index.js', 'both.ts'] },
      'files.tsx': { code: "import { Table, Button } from 'kit';\nimport './both';\nimport './shared';", imports: ['kit/index.js', 'both.ts', 'shared.ts'] },
      'both.ts': { code: 'export const both = 1;' },
    });
    const screens = screenOfModules(graph, {
      loadedBefore: ['main.ts'],
      screens: [{ name: 'dashboard', roots: ['dashboard.tsx'] }, { name: 'files', roots: ['files.tsx'] }],
    });
    expect(Object.fromEntries([...screens].map(([id, screen]) => [path.relative(src, id).replace('../node_modules/', ''), screen]))).toEqual({
      'dashboard.tsx': 'dashboard',
      'both.ts': 'dashboard',
      'kit/icons/plus.js': 'dashboard',
      'files.tsx': 'files',
      'kit/table.js': 'files',
    });
  });
});
