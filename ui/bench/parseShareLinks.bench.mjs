// parseBaiduShareLinks on a 1 MB paste of 10,000 links against a bare
// matchAll of the same share-URL pattern over the same text (target at most
// 3x). Times are printed, never asserted; the run fails only when the parser
// finds a different number of links.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { transformWithOxc } from 'vite';
import { reportRatio } from './figure.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.join(here, '..', 'src', 'shareLinks', 'parseBaiduShareLinks.ts');
const { code } = await transformWithOxc(fs.readFileSync(source, 'utf8'), source, { lang: 'ts' });
const built = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-parse-')), 'parse.mjs');
fs.writeFileSync(built, code);
const { parseBaiduShareLinks } = await import(pathToFileURL(built).href);

const LINKS = 10_000;
const lines = [];
for (let i = 0; i < LINKS; i++) {
  const surl = `1${i.toString(36).padStart(6, '0')}Ab_c-${i}`;
  const filler = '资源合集，每日更新。';
  lines.push(i % 3 === 0 ? `${filler} https://pan.baidu.com/s/${surl}?pwd=ab${i % 10}z`
    : i % 3 === 1 ? `${filler} 链接：https://pan.baidu.com/s/${surl} 提取码：k${i % 10}9q`
      : `${filler} https://pan.baidu.com/s/${surl}\n提取码：q${i % 10}7x`);
}
const PLAIN = '\n补充说明，没有链接的一行。';
const linked = lines.join('\n');
const missing = Math.max(0, (1 << 20) - Buffer.byteLength(linked));
const text = linked + PLAIN.repeat(Math.ceil(missing / Buffer.byteLength(PLAIN)));

const PATTERN = /(?:https?:\/\/)?pan\.baidu\.com\/s\/([A-Za-z0-9_-]+)(?:\?pwd=([A-Za-z0-9]+))?/g;
const bare = () => { let n = 0; for (const _ of text.matchAll(PATTERN)) n++; return n; };
const parse = () => parseBaiduShareLinks(text).length;

const short = process.argv.includes('--short');
const rounds = short ? 15 : 60;
// Rounds of the two alternate, so both see the same machine load and the same
// tiered-up regular expressions; the least time of each counts.
const timed = (fn) => {
  const start = process.hrtime.bigint();
  const result = fn();
  return { ms: Number(process.hrtime.bigint() - start) / 1e6, result };
};
const a = { ms: Infinity, result: 0 };
const b = { ms: Infinity, result: 0 };
for (let i = 0; i < rounds; i++) {
  for (const [best, fn] of [[a, bare], [b, parse]]) {
    const run = timed(fn);
    best.ms = Math.min(best.ms, run.ms);
    best.result = run.result;
  }
}
const ratio = b.ms / a.ms;
console.log(`3. parseBaiduShareLinks on ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MB with ${b.result} links: `
  + `${b.ms.toFixed(2)} ms; bare matchAll ${a.ms.toFixed(2)} ms (${a.result} matches); ratio ${ratio.toFixed(2)} `
  + `(target <= 3): ${ratio <= 3 ? 'met' : 'missed'}`);
reportRatio('parseBaiduShareLinks on a 1 MB paste vs a bare matchAll', ratio, 3);
fs.rmSync(path.dirname(built), { recursive: true, force: true });
if (b.result !== LINKS || a.result !== LINKS) process.exit(1);
