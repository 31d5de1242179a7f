// What the figures of the large-data benchmark share: the middle of a few
// samples, the page's heap after a collection, the program's memory, and its
// database.
import fs from 'node:fs';

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function usedHeap(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

// The program's resident and peak memory in bytes, from its status file.
export function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))?.[1] ?? NaN) * 1024;
  return { resident: kb('VmRSS'), peak: kb('VmHWM') };
}

// Starts the program's peak memory again from what it holds now; false where
// the system does not allow it.
export function resetPeak(pid) {
  try {
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
    return true;
  } catch {
    return false;
  }
}

// Runs SQL on the program's own database through its SQL commands, to lay
// down rows no benchmark needs to make one by one.
export async function databaseOf(call) {
  const db = await call('plugin:sql|load', { db: `sqlite:${await call('get_db_path', {})}` });
  return (query, values = []) => call('plugin:sql|execute', { db, query, values });
}
