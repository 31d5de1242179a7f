// The interface as an earlier commit built it, for a benchmark that compares the
// current build with it in the same run. Built once from `git archive` of the
// commit, with this checkout's packages, and kept under node_modules/.cache.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export function baselineBuild(commit) {
  const dist = path.join(ui, 'node_modules/.cache/bench-baseline', commit, 'dist');
  if (fs.existsSync(path.join(dist, 'index.html'))) return dist;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-baseline-'));
  try {
    const archive = execFileSync('git', ['-C', path.dirname(ui), 'archive', '--format=tar', commit, 'ui'], { maxBuffer: 1 << 30 });
    execFileSync('tar', ['-x', '-C', work], { input: archive });
    const sources = path.join(work, 'ui');
    fs.symlinkSync(path.join(ui, 'node_modules'), path.join(sources, 'node_modules'));
    console.log(`building the interface of ${commit.slice(0, 10)} for comparison`);
    execFileSync(process.execPath, [path.join(ui, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn', '--outDir', dist, '--emptyOutDir'], {
      cwd: sources,
      stdio: 'inherit',
    });
    return dist;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}
