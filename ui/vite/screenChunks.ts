// Chunks by screen: the code a screen needs before it can be used comes as one
// file, not as the few dozen small ones the bundler would cut it into by
// sharing. A cold start asks for each file over one of the browser's six
// connections to the program, one of which the event stream holds, so a
// screen of forty files waits for about seven turns of requests.
//
// A screen's code is what its modules import statically, less what the entry or
// an earlier screen has already loaded. The walk errs on the side of more: a
// module it cannot tell about goes with the earlier screen, never later than
// the first screen that may need it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { ChunkingContext, CodeSplittingGroup } from 'rolldown';

const src = fileURLToPath(new URL('../src/', import.meta.url));

export interface Screen {
  // The chunk's name.
  name: string;
  // The modules the screen is drawn from, relative to src/.
  roots: string[];
}

export interface ScreenChunkOptions {
  // What is loaded before any screen (the entry): left as the bundler cuts it.
  loadedBefore: string[];
  // In the order they are loaded: a module two screens share goes with the first.
  screens: Screen[];
}

// What the walk needs of a module: the ids it imports, its code, to tell which
// of a re-exporting module's sources an importer actually takes, and whether
// it may be left out when nothing of it is used (the bundler's own judgement).
export interface ModuleFacts {
  importedIds: string[];
  code: string;
  sideEffects: boolean;
}

export type Graph = (id: string) => ModuleFacts;

// The names an importer takes from a module; null for all of them.
type Names = Set<string> | null;

// One import or re-export of a module, by what it brings of its source.
type Link =
  | { kind: 'import'; specifier: string; takes: Names }
  | { kind: 'reexport'; specifier: string; gives: Map<string, string> }  // given name -> the source's name
  | { kind: 'export-all'; specifier: string };  // gives on whatever is wanted of the module

const LINK = /\b(import|export)\s*([^'";]*?)\s*from\s*["']([^"']+)["']|\bimport\s*["']([^"']+)["']/g;

// `a as b, c` as given name -> taken name.
function namesIn(list: string): Map<string, string> {
  const names = new Map<string, string>();
  for (const part of list.split(',')) {
    const [taken, given = taken] = part.trim().split(/\s+as\s+/);
    if (taken) names.set(given, taken);
  }
  return names;
}

export function linksOf(code: string): Link[] {
  return [...code.matchAll(LINK)].map(([, keyword, clause, specifier, bare]): Link => {
    if (bare) return { kind: 'import', specifier: bare, takes: new Set() };
    const braces = clause.match(/\{([^}]*)\}/);
    const named = namesIn(braces?.[1] ?? '');
    if (keyword === 'export') {
      if (clause === '*') return { kind: 'export-all', specifier };
      return braces ? { kind: 'reexport', specifier, gives: named } : { kind: 'import', specifier, takes: null };
    }
    const namespace = clause.match(/\*\s*as\s+([\w$]+)/)?.[1];
    if (namespace) return namespaceLink(code, namespace, specifier);
    const takes = new Set(named.values());
    if (clause.replace(/\{[^}]*\}/, '').replace(',', '').trim()) takes.add('default');
    return { kind: 'import', specifier, takes };
  });
}

// `import * as x from '…'` whose namespace is only handed on (`export { x as icons }`)
// brings its source only for those who want that export; used in the module's own
// code, it brings all of it.
function namespaceLink(code: string, namespace: string, specifier: string): Link {
  const handedOn = [...code.matchAll(/\bexport\s*\{([^}]*)\}(?!\s*from)/g)]
    .flatMap(([, list]) => [...namesIn(list)].filter(([, local]) => local === namespace).map(([given]) => given));
  // Counted outside strings: a path may hold the same word.
  const outsideStrings = code.replace(/(["'`])(?:\\.|(?!\1)[^\\\n])*\1/g, '""');
  const uses = outsideStrings.match(new RegExp(`(?<![\\w$.])${namespace.replace(/\$/g, '\\$')}(?![\\w$])`, 'g'))?.length ?? 0;
  if (uses > 1 + handedOn.length) return { kind: 'import', specifier, takes: null };
  return { kind: 'reexport', specifier, gives: new Map(handedOn.map((given) => [given, '*'])) };
}

const withoutExtension = (file: string) => file.replace(/\?.*$/, '').replace(/\.[mc]?[jt]sx?$/, '').replace(/\/index$/, '');

// The links of `importer` through which it imports each of its imported modules.
function linksToEach(importer: string, facts: ModuleFacts): Map<string, Link[]> {
  const relative = new Map<string, Link[]>();
  const bare: Link[] = [];
  for (const link of linksOf(facts.code)) {
    if (!link.specifier.startsWith('.')) {
      bare.push(link);
      continue;
    }
    const source = withoutExtension(path.resolve(path.dirname(importer), link.specifier));
    relative.set(source, [...(relative.get(source) ?? []), link]);
  }
  // A package's own name, or a path inside it (`antd/es/locale/zh_CN`).
  const fromPackage = (id: string, specifier: string) =>
    withoutExtension(id).endsWith(`/node_modules/${specifier}`) || id.includes(`/node_modules/${specifier}/`);
  const linksTo = new Map<string, Link[]>();
  for (const id of facts.importedIds) {
    const byPath = relative.get(withoutExtension(id));
    const byPackage = bare.filter((link) => fromPackage(id, link.specifier));
    // The most precise specifier names the module: `antd/es/locale/zh_CN` before `antd`.
    const longest = Math.max(0, ...byPackage.map((link) => link.specifier.length));
    const links = byPath ?? byPackage.filter((link) => link.specifier.length === longest);
    if (links.length > 0) linksTo.set(id, links);
  }
  return linksTo;
}

// What `link` brings of its source when `wanted` is wanted of the module that
// holds it: some names, all (null), or nothing (undefined).
function brought(link: Link, wanted: Names): Names | undefined {
  if (link.kind === 'import') return link.takes;
  if (link.kind === 'export-all') return wanted;
  const taken = [...link.gives].filter(([given]) => wanted === null || wanted.has(given)).map(([, name]) => name);
  if (taken.includes('*')) return null;
  return taken.length > 0 ? new Set(taken) : undefined;
}

// What several links to one source bring together.
function broughtByAll(links: Link[], wanted: Names): Names | undefined {
  const each = links.map((link) => brought(link, wanted)).filter((names) => names !== undefined);
  if (each.length === 0) return undefined;
  if (each.includes(null)) return null;
  return new Set(each.flatMap((names) => [...names!]));
}

// Every module `roots` load, they themselves included. A module reached for
// some of its names only brings the sources of those names: the kit's index
// re-exports every component, and a screen that takes one takes only its code.
export function staticClosure(graph: Graph, roots: string[]): Set<string> {
  const wanted = new Map<string, Names>();
  const links = new Map<string, Map<string, Link[]>>();
  const waiting: [string, Names][] = roots.map((root) => [root, null]);
  for (let next = waiting.pop(); next !== undefined; next = waiting.pop()) {
    const [id, names] = next;
    const before = wanted.get(id);
    if (before === null) continue;
    const now: Names = names === null ? null : new Set([...(before ?? []), ...names]);
    if (before && now && now.size === before.size) continue;
    wanted.set(id, now);
    const facts = graph(id);
    links.set(id, links.get(id) ?? linksToEach(id, facts));
    for (const imported of facts.importedIds) {
      const through = links.get(id)!.get(imported);
      // A module with side effects runs whole once imported, whatever is taken of it;
      // one imported by a form not read here is taken whole too, which errs on the side of more.
      const names = through && !graph(imported).sideEffects ? broughtByAll(through, now) : null;
      if (names !== undefined) waiting.push([imported, names]);
    }
  }
  return new Set(wanted.keys());
}

// The screen each module belongs to, or none for those loaded before any screen.
export function screenOfModules(graph: Graph, options: ScreenChunkOptions): Map<string, string> {
  const absolute = (roots: string[]) => roots.map((root) => path.join(src, root));
  const taken = staticClosure(graph, absolute(options.loadedBefore));
  const screenOf = new Map<string, string>();
  for (const screen of options.screens) {
    for (const id of staticClosure(graph, absolute(screen.roots))) {
      if (taken.has(id)) continue;
      taken.add(id);
      screenOf.set(id, screen.name);
    }
  }
  return screenOf;
}

// Each module's facts, read from the bundler once: each reading copies its code.
function factsOf(context: ChunkingContext): Graph {
  const known = new Map<string, ModuleFacts>();
  return (id) => {
    let facts = known.get(id);
    if (!facts) {
      const info = context.getModuleInfo(id);
      facts = { importedIds: info?.importedIds ?? [], code: info?.code ?? '', sideEffects: info?.moduleSideEffects !== false };
      known.set(id, facts);
    }
    return facts;
  };
}

// The bundler's groups for these screens. The graph is complete when the
// bundler names the first module, so it is walked once, then.
export function screenChunkGroups(options: ScreenChunkOptions): CodeSplittingGroup {
  let screenOf: Map<string, string> | null = null;
  return {
    debugName: 'screens',
    name: (id, context) => {
      screenOf ??= screenOfModules(factsOf(context), options);
      return screenOf.get(id) ?? null;
    },
    // The screen's modules are listed whole; what they import from earlier screens stays there.
    includeDependenciesRecursively: false,
  };
}
