// The interface at a power user's sizes, in headless Chromium against the
// built program and the fake drive: the files page over a large folder, a
// batch rename of many files with its live log open, and the sync page with
// many tasks and a run of many file records, and the directory picker over a
// folder of many sub-folders. Each figure is a ratio within
// this one run. VEXTRAL_BENCH_SHORT=1 (the test suite's mode) reads a folder
// of 5,000 entries instead of 20,000 and renames 2,000 files instead of
// 20,000, and gives the directory picker a folder of 5,000 sub-folders instead
// of 20,000. Arguments name the parts to run (files, picker, batch, sync);
// none: all.
import { filesPageFigures } from './large/files.mjs';
import { batchLogFigures } from './large/batchLog.mjs';
import { syncFigures } from './large/sync.mjs';
import { pickerFigures } from './large/picker.mjs';

const short = process.env.VEXTRAL_BENCH_SHORT === '1';
const PARTS = { files: filesPageFigures, picker: pickerFigures, batch: batchLogFigures, sync: syncFigures };
const chosen = process.argv.slice(2);

console.log(`target: binary${short ? ' (short mode)' : ''}`);
for (const [name, run] of Object.entries(PARTS)) {
  if (chosen.length === 0 || chosen.includes(name)) await run({ short });
}
