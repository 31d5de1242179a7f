// After a rename run the picked sources would still name paths that no longer
// exist. Each rename the run made is in its log as a success line "{path} → {new
// name}" about that path; replaying them in order gives the sources' new paths.
import type { FileItem } from '../../types/drive';
import type { TaskLog } from './types';

interface Rename {
  from: string;
  to: string;
  name: string;
}

function renamesIn(logs: TaskLog[]): Rename[] {
  return logs.flatMap((line) => {
    const from = line.file_path;
    const prefix = `${from} → `;
    if (line.level !== 'success' || !from || !line.message.startsWith(prefix)) return [];
    const name = line.message.slice(prefix.length);
    const parent = from.slice(0, from.lastIndexOf('/'));
    return [{ from, to: `${parent}/${name}`, name }];
  });
}

function renamed(file: FileItem, { from, to, name }: Rename): FileItem {
  if (file.path === from) return { ...file, path: to, server_filename: name };
  // A source inside a renamed folder moves with it.
  if (file.path.startsWith(`${from}/`)) return { ...file, path: to + file.path.slice(from.length) };
  return file;
}

// The sources as they are named after the run; the same array when none changed.
export function renamedSources(sources: FileItem[], logs: TaskLog[]): FileItem[] {
  let changed = false;
  const next = renamesIn(logs).reduce(
    (files, rename) => files.map((file) => {
      const after = renamed(file, rename);
      if (after !== file) changed = true;
      return after;
    }),
    sources,
  );
  return changed ? next : sources;
}
